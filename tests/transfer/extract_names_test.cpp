/*
 * Checks the name helpers for uploads and for starting a new year. NewYearNames runs each accepted
 * name through YearArchiveName, NewYearRemoteSource and FetchedRemoteName. ExtractNameChecks
 * records which names ExtractNameProblem and NewYearNameProblem accept, where an empty problem
 * text means accepted.
 */
#include "transfer/extract_names.h"

#include <gtest/gtest.h>

namespace pavlon {
namespace {

// In the table, surrounding spaces are trimmed. The archive name puts a dash and a four-digit year
// before the extension and always ends in .mdb, so 987 becomes 0987 and A.MDB gives A-2026.mdb.
// The remote source keeps the name's own extension under /Data, and the fetched name swaps that
// extension for .orvel.
struct NewYearNamesCase {
  const char* file_name;
  int year;
  const char* archive;
  const char* remote_source;
  const char* fetched;
};

class NewYearNames : public ::testing::TestWithParam<NewYearNamesCase> {};

TEST_P(NewYearNames, AreMadeFromTheTrimmedFileName) {
  const NewYearNamesCase& c = GetParam();
  const QString name = QString::fromUtf8(c.file_name);
  // Stops the row here if the name is refused, before any builder is compared.
  ASSERT_EQ(NewYearNameProblem(name), QString());
  EXPECT_EQ(YearArchiveName(name, c.year), QString::fromUtf8(c.archive));
  EXPECT_EQ(NewYearRemoteSource(name), QString::fromUtf8(c.remote_source));
  EXPECT_EQ(FetchedRemoteName(name), QString::fromUtf8(c.fetched));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, NewYearNames,
    ::testing::Values(
        //               F                      year  archive A                   remote source                 after fetching
        NewYearNamesCase{"TaxInfoVellmark.mdb", 2025, "TaxInfoVellmark-2025.mdb", "/Data/TaxInfoVellmark.mdb", "/Data/TaxInfoVellmark.orvel"},
        NewYearNamesCase{"  Tax.mdb  ",         2024, "Tax-2024.mdb",             "/Data/Tax.mdb",             "/Data/Tax.orvel"},
        NewYearNamesCase{"A.MDB",               2026, "A-2026.mdb",               "/Data/A.MDB",               "/Data/A.orvel"},
        NewYearNamesCase{"Town Rolls.acc",      987,  "Town Rolls-0987.mdb",      "/Data/Town Rolls.acc",      "/Data/Town Rolls.orvel"}));
// clang-format on

struct NameCheckCase {
  const char* file_name;
  bool usable_for_upload;
  bool usable_for_new_year;
};

class ExtractNameChecks : public ::testing::TestWithParam<NameCheckCase> {};

TEST_P(ExtractNameChecks, RefuseNamesThatWouldGoWrong) {
  const NameCheckCase& c = GetParam();
  const QString name = QString::fromUtf8(c.file_name);
  // Per the rows, the upload check refuses blank names, either kind of path separator and line
  // breaks. The new-year check also needs text before a four-character extension such as .mdb or
  // .acc, so .db, a bare "mdb" or no extension fail.
  EXPECT_EQ(ExtractNameProblem(name).isEmpty(), c.usable_for_upload);
  EXPECT_EQ(NewYearNameProblem(name).isEmpty(), c.usable_for_new_year);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, ExtractNameChecks,
    ::testing::Values(
        //            F                      upload  new year
        NameCheckCase{"TaxInfoVellmark.mdb", true,   true},
        NameCheckCase{"X.mdb",               true,   true},
        NameCheckCase{".mdb",                true,   false},  // nothing before the extension
        NameCheckCase{"mdb",                 true,   false},  // shorter than an extension
        NameCheckCase{"TaxInfo",             true,   false},  // no extension
        NameCheckCase{"TaxInfo.db",          true,   false},  // a three-character extension
        NameCheckCase{"",                    false,  false},
        NameCheckCase{"   ",                 false,  false},
        NameCheckCase{"../TaxInfo.mdb",      false,  false},
        NameCheckCase{"Data\\TaxInfo.mdb",   false,  false},
        NameCheckCase{"Tax\r\nDELE x.mdb",   false,  false}));
// clang-format on

TEST(ExtractNameProblem, NamesTheFile) {
  // "abc" has no extension, so it is refused, and the problem text quotes the name.
  EXPECT_TRUE(NewYearNameProblem(QStringLiteral("abc")).contains(QStringLiteral("\"abc\"")));
}

}  // namespace
}  // namespace pavlon
