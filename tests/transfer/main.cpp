#include <gtest/gtest.h>

#include <QCoreApplication>

// QProcess, which runs the FTP test server, wants an application object.
int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
