#pragma once

#include "transfer/transfer_types.h"

#include <QString>

namespace pavlon {

struct UploadRequest {
  FtpAccount account;     // the upload account (settings `UserName`, `PassWord`) and `IP`
  QString file_name;      // the setting `TaxInfo`: the server copy's name in the login folder
  QString local_extract;  // the extract's path in the program's Pavlon folder
  QString data_source;    // where the bills are: a server's DSN or connection string; empty for the extract itself
};

// Replaces the server's copy of the extract, the file named `file_name` in
// the login folder, without ever leaving the web site with a short copy or
// none: the local extract is stored as `file_name` + ".part", its size on the
// server is checked, the previous copy is renamed to `file_name` + ".old",
// the new one renamed into place, and only then the previous one deleted.
// A failure before the new copy is in place keeps (or puts back) the previous
// copy and removes the ".part" file; the result's text says what the server
// holds. A missing or unusable local extract (see extract_check.h) fails
// before connecting.
//
// When the bills are on a database server, the file sent is a copy of the local
// extract whose ARLMYR holds the server's rows as one consistent snapshot (see
// bill_table_copy.h): the web site gets every posting, in the extract's own
// tables and column types. The local extract is not changed, and a failure to
// make the copy changes nothing on the web server. Passing failures are repeated within the retry policy; a
// refusal is not.
//
// `observer` (may be null) hears each step and the bytes sent, and may stop the
// upload until the new copy starts to move into place (see TransferObserver):
// the staged file is then removed and the server keeps what it had.
[[nodiscard]] TransferResult UploadExtract(const UploadRequest& request, const TransferOptions& options = {},
                                           TransferObserver* observer = nullptr);

}  // namespace pavlon
