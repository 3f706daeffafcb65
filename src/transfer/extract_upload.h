#pragma once

#include "transfer/transfer_types.h"

#include <QString>

namespace pavlon {

struct UploadRequest {
  FtpAccount account;     // the upload account (`cUserName`, `cPassword`) and `cIP`
  QString file_name;      // `cTaxInfo`: the server copy's name in the login folder
  QString local_extract;  // the extract's path in the program's Pavlon folder
};

// Replaces the server's copy of the extract, the file named `file_name` in
// the login folder, without ever leaving the web site with a short copy or
// none: the local extract is stored as `file_name` + ".part", its size on the
// server is checked, the previous copy is renamed to `file_name` + ".old",
// the new one renamed into place, and only then the previous one deleted.
// A failure before the new copy is in place keeps (or puts back) the previous
// copy and removes the ".part" file; the result's text says what the server
// holds. A missing or unusable local extract (see extract_check.h) fails
// before connecting. Passing failures are repeated within the retry policy; a
// refusal is not.
[[nodiscard]] TransferResult UploadExtract(const UploadRequest& request, const TransferOptions& options = {},
                                           const TransferObserver& observer = {});

}  // namespace pavlon
