// The database part of an upload from a server, alone: the server's bills read as one
// snapshot and written into an extract file, as the upload does before it sends the file.
// Usage: server_snapshot CONN EXTRACT_COPY
#include "bills/bill_table_copy.h"
#include "db/database_connection.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: server_snapshot CONN EXTRACT_COPY\n");
    return 2;
  }
  pavlon::DatabaseConnection connection;
  if (const pavlon::Done connected = connection.Connect(QString::fromLocal8Bit(argv[1])); !connected) {
    std::fprintf(stderr, "%s\n", connected.Error().message.toLocal8Bit().constData());
    return 1;
  }
  try {
    const pavlon::ServerSnapshot snapshot =
        pavlon::WriteServerSnapshot(connection.Database(), QString::fromLocal8Bit(argv[2]));
    std::printf("%lld bills as of %s\n", static_cast<long long>(snapshot.rows),
                snapshot.asOf.toString(QStringLiteral("HH:mm:ss")).toLocal8Bit().constData());
  } catch (const pavlon::DatabaseError& error) {
    std::fprintf(stderr, "%s\n", error.Message().toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
