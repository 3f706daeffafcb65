#pragma once

#include <QString>

namespace pavlon {

// The names the transfers derive from the extract file name F (the setting `TaxInfo`,
// e.g. "TaxInfoVellmark.mdb"). F is taken without leading and trailing blanks.

// Empty when F can name the local extract and its server copy; otherwise why
// not (empty, a folder in it, a line break).
[[nodiscard]] QString ExtractNameProblem(const QString& file_name);

// Empty when the new-year names can be made from F: besides being a usable
// name, F must end in a four-character extension such as ".mdb" with
// something before it, or the year archive would get a wrong name.
[[nodiscard]] QString NewYearNameProblem(const QString& file_name);

// F without its four-character extension + "-" + the four-digit year + ".mdb":
// "TaxInfoVellmark.mdb" in 2025 gives "TaxInfoVellmark-2025.mdb".
[[nodiscard]] QString YearArchiveName(const QString& file_name, int calendar_year);

// Where the server offers the new year's extract: "/Data/" + F.
[[nodiscard]] QString NewYearRemoteSource(const QString& file_name);

// The server copy's name once fetched, its three-letter extension replaced by
// "orvel": "/Data/TaxInfoVellmark.orvel".
[[nodiscard]] QString FetchedRemoteName(const QString& file_name);

}  // namespace pavlon
