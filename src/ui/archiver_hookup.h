// Joins the compression dialog, the settings page's archiver field and "..."
// button, and the intake.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class CompressionDialog;
class MainWindow;
struct Settings;

// The archiver search of the settings apply and of the dialog (no archiver:
// the "Auto-Archive" box is cleared), the "..." button's file dialog with the
// archiver names, and the dialog's way back to the window and the intake.
void hook_up_archiver(Settings& settings, MainWindow& window, CompressionDialog& dialog,
                      std::function<void(const QStringList&)> intake);
