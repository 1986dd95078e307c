// Alt+letter keys for the window's buttons, check boxes, radio buttons, tabs
// and labelled fields. The letters are chosen from the captions in force, so
// they follow the language: no two controls that can be seen at the same
// time share a letter (controls on different pages of a tab widget may).
#pragma once

#include <QString>

class QWidget;

// The caption without its mnemonic marks ("&&" stays a literal ampersand).
QString without_mnemonic(const QString& caption);
// The caption as shown: marks removed and "&&" read as one ampersand.
QString shown_caption(const QString& caption);
// The letter that Alt takes for `caption` (lower case), or a null QChar.
QChar mnemonic_letter(const QString& caption);

// Gives every such control under `window` a letter, taking away the marks of
// an earlier call first. Controls without a usable letter get none.
void assign_mnemonics(QWidget* window);
