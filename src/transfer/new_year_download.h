#pragma once

#include "transfer/transfer_types.h"

#include <QString>

namespace pavlon {

struct NewYearRequest {
  FtpAccount account;     // the download account (settings `DownLdName`, `DownLdWord`) and `IP`
  QString file_name;      // the setting `TaxInfo`, e.g. "TaxInfoVellmark.mdb"
  QString local_extract;  // the extract's path in the program's Pavlon folder; the year archive goes beside it
  int calendar_year = 0;  // the year of today's date, which names the archive
  QString data_source;    // where the bills are: a server's DSN or connection string; empty for the extract itself
};

// Fetches the new year's extract "/Data/" + F from the server and keeps the
// previous local extract as the year archive (see extract_names.h).
//
// Nothing is touched when the archive name already exists or the log-on
// fails. The file is fetched into a temporary file beside the extract first;
// only after a complete get is the old extract renamed to the archive and the
// new one moved into its place, so a failed get leaves the local extract as
// it was. A fetched file that is not a usable extract (see extract_check.h)
// is thrown away and changes nothing, here or on the server. Only after the
// new extract is in place is the server's copy renamed to its fetched name;
// if that last rename fails the result is still a success, with a warning.
//
// When the bills are on a database server, the new extract's bills are loaded
// into it once the extract is in place, in one transaction, the server's
// current bills kept in the table arlmyr_YYYY (see bill_table_copy.h). If the
// server refuses, the previous extract is put back and the server's copy is
// not marked fetched: everything is as it was, and the year can be tried again.
//
// `observer` (may be null) hears each step and the bytes fetched, and may stop
// the download until the new extract starts to move into place (see
// TransferObserver): nothing has been changed then, here or on the server.
[[nodiscard]] TransferResult DownloadNewYear(const NewYearRequest& request, const TransferOptions& options = {},
                                             TransferObserver* observer = nullptr);

}  // namespace pavlon
