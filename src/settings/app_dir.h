// The program folder (app_dir) that holds settings.ini, history.dat,
// ~queue.tmp and downloaded updates.
#pragma once

#include <QString>

// The folder, absolute and with a trailing "/":
//  1. VONDRIX_HOME when set (created when missing);
//  2. else the executable's folder when it can be written (portable use);
//  3. else the per-user data folder (created).
QString compute_app_dir();
