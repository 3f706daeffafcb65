#pragma once

#include "transfer/transfer_types.h"

#include <QString>

namespace pavlon {

struct UploadRequest {
  FtpAccount account;     // the upload account (`cUserName`, `cPassword`) and `cIP`
  QString file_name;      // `cTaxInfo`: the server copy's name in the login folder
  QString local_extract;  // the extract's path in the program's Pavlon folder
};

// Replaces the server's copy of the extract: deletes the file named
// `file_name` in the login folder, then puts the local extract under that name.
// A missing or unusable local extract (see extract_check.h) fails before
// connecting. A server without a copy
// yet counts as deleted. Passing failures are repeated within the retry
// policy; a refusal is not.
TransferResult UploadExtract(const UploadRequest& request, const TransferOptions& options = {},
                             const TransferObserver& observer = {});

}  // namespace pavlon
