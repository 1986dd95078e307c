// What this program is and the service's limits it holds to: true constants,
// shared by the window, the command-line uploader and the checks.
#pragma once

#include <QString>

// The program's version as the service writes it ("1,2": a comma).
inline const QString program_version = "1,2";
// The largest file the service takes, in MB; a bigger one is packed first.
inline constexpr int max_upload_mb = 100;
// The largest "Auto-Archive" threshold that can be set, in MB.
inline constexpr int max_autozip_mb = 100;
