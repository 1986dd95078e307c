// Stored form of the account and proxy passwords in settings.ini.
//
// The password's UTF-8 bytes are sealed with libsodium's secretbox under a
// per-user key (a random nonce first, then the sealed bytes) and written as
// upper-case hexadecimal, two digits per byte. The key is 32 random bytes in
// <per-user config folder>/VondrixUploader/secret.key, made on first use and
// readable by the user alone, so a copied settings.ini does not give the
// password away.
#pragma once

#include <QString>
#include <optional>

// Empty stays empty. When no key can be had (the config folder cannot be
// written), the result is empty as well: the password is then not kept in the
// file rather than kept in the clear.
QString protect_secret(const QString& text);

// Reverses protect_secret. A value that is not such hexadecimal text is
// returned unchanged, so a password typed into the file by hand is used as it
// is (and sealed at the next save). A value that is sealed but does not open
// under this user's key (the key was lost, the file came from another
// machine) gives nothing: it is no password, and sending it as one would only
// teach the server a wrong one.
std::optional<QString> unprotect_secret(const QString& text);

// Where the key lives for the current user.
QString secret_key_path();
