#include "config/settings_file.h"
#include "config/shell_context.h"
#include "test_extract.h"
#include "test_platform.h"

#include <gtest/gtest.h>

namespace pavlon {
namespace {

class SetConnectionTest : public ::testing::Test {
 protected:
  test::TestExtract extract;
  test::TestPlatform platform;
  ShellContext context{extract.Folder(), platform};

  QString StoredLastFile() const { return context.Settings().Read(settings_key::kLastFile); }
};

TEST_F(SetConnectionTest, FirstStartPromptsOffersTheExtractAndRemembersTheChoice) {
  platform.dataSourceAnswers.push_back(extract.ConnectionString());
  ASSERT_TRUE(context.SetConnection());
  ASSERT_EQ(platform.dataSourcePrompts.size(), 1u);
  EXPECT_EQ(platform.dataSourcePrompts[0].defaultConnectionString, extract.ConnectionString());
  EXPECT_TRUE(extract.ConnectionString().contains("BigInt=1"));
  EXPECT_TRUE(context.oConn->IsConnected());
  EXPECT_EQ(StoredLastFile(), extract.ConnectionString());
  EXPECT_EQ(context.Settings().Read(settings_key::kTaxInfo), "TaxInfoVellmark.mdb");

  // The next start connects silently to the remembered source.
  ShellContext next(extract.Folder(), platform);
  ASSERT_TRUE(next.SetConnection());
  EXPECT_EQ(platform.dataSourcePrompts.size(), 1u);
}

TEST_F(SetConnectionTest, ARememberedSourceThatIsGoneLeadsToThePromptAndTheNewName) {
  ASSERT_TRUE(context.Settings().Write({{settings_key::kLastFile, "NoSuchDataSource"}}).isEmpty());
  platform.dataSourceAnswers.push_back(extract.ConnectionString());
  ASSERT_TRUE(context.SetConnection());
  EXPECT_EQ(platform.dataSourcePrompts.size(), 1u);
  EXPECT_EQ(StoredLastFile(), extract.ConnectionString());
}

TEST_F(SetConnectionTest, ACancelledPromptLeavesTheConnectionClosedAndLastFileEmpty) {
  ASSERT_TRUE(context.Settings().Write({{settings_key::kLastFile, "NoSuchDataSource"}}).isEmpty());
  platform.dataSourceAnswers.push_back(std::nullopt);
  EXPECT_FALSE(context.SetConnection());
  EXPECT_FALSE(context.oConn->IsConnected());
  EXPECT_EQ(StoredLastFile(), "");
  EXPECT_TRUE(platform.messages.empty()) << "cancelling is not an error";
}

TEST_F(SetConnectionTest, AFailedChoiceIsShownAndThePromptAsksAgain) {
  platform.dataSourceAnswers.push_back(QStringLiteral("DRIVER=NoSuchDriver;DATABASE=/nowhere"));
  platform.dataSourceAnswers.push_back(extract.ConnectionString());
  ASSERT_TRUE(context.SetConnection());
  EXPECT_EQ(platform.dataSourcePrompts.size(), 2u);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_TRUE(platform.messages[0].caption.contains("NoSuchDriver"));
}

TEST_F(SetConnectionTest, ADataSourceWithoutTheBillTableIsNamedClearly) {
  extract.Exec("DROP TABLE ARLMYR");
  platform.dataSourceAnswers.push_back(extract.ConnectionString());
  EXPECT_FALSE(context.SetConnection());
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_TRUE(platform.messages[0].caption.startsWith("No bill table in"));
  EXPECT_TRUE(platform.messages[0].text.contains("ARLMYR"));
}

}  // namespace
}  // namespace pavlon
