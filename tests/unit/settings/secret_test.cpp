#include "settings/secret.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

mode_t mode_of(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(Secret, KeyLivesInTheTestConfigFolder) {
  // The environment of this program moves the config folder; the key must follow it.
  EXPECT_TRUE(secret_key_path().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + "/"))
      << secret_key_path().toStdString();
}

TEST(Secret, SealsAsUpperCaseHexAndOpensAgain) {
  const QString password = QString::fromUtf8("p\xc3\xa4ss w=rd;1");
  const QString sealed = protect_secret(password);
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]+$").match(sealed).hasMatch()) << sealed.toStdString();
  EXPECT_FALSE(sealed.contains("ss w=rd"));
  // Nonce, then the bytes with their tag: 24 + 16 + UTF-8 length, two digits each.
  EXPECT_EQ(sealed.size(), 2 * (24 + 16 + password.toUtf8().size()));
  EXPECT_EQ(unprotect_secret(sealed), password);
  EXPECT_EQ(unprotect_secret(sealed.toLower()), password);
  // A fresh nonce each time: the same password never gives the same text.
  EXPECT_NE(protect_secret(password), sealed);
}

TEST(Secret, EmptyStaysEmpty) {
  EXPECT_EQ(protect_secret(""), "");
  EXPECT_EQ(unprotect_secret(""), "");
}

TEST(Secret, ValuesThatAreNotSealedAreTakenAsTheyAre) {
  const QString sealed = protect_secret("secret");
  const QString odd_length = sealed.left(sealed.size() - 1);
  for (const QString& plain : {QString("hunter2"), QString("CAFE"), odd_length,
                               QString(sealed).replace(4, 1, "Z"),
                               QString::fromUtf8("gr\xc3\xbc\xc3\x9f")}) {
    EXPECT_EQ(unprotect_secret(plain), plain) << plain.toStdString();
  }
}

TEST(Secret, SealedValuesThatDoNotOpenGiveNoPassword) {
  const QString sealed = protect_secret("secret");
  QString tampered = sealed;
  tampered[tampered.size() - 1] = tampered.back() == u'0' ? u'1' : u'0';
  const QString hex_word = QString("DEADBEEF").repeated(12);  // sealed in form, not in fact
  for (const QString& text : {tampered, hex_word})
    EXPECT_EQ(unprotect_secret(text), std::nullopt) << text.toStdString();
}

TEST(Secret, KeyFileIsTheUsersAlone) {
  ASSERT_FALSE(protect_secret("x").isEmpty());
  const QString path = secret_key_path();
  ASSERT_TRUE(QFile::exists(path));
  EXPECT_EQ(QFileInfo(path).size(), 32);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(QFileInfo(path).absolutePath()), 0700u);
}

TEST(Secret, AnotherKeyCannotOpenIt) {
  const QString sealed = protect_secret("mine");
  const QByteArray old_home = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", old_home + "/other-user");
  const QString other_key = secret_key_path();
  // Sealed, but not for this key: no password at all (never the sealed text).
  EXPECT_EQ(unprotect_secret(sealed), std::nullopt);
  EXPECT_TRUE(QFile::exists(other_key));
  qputenv("XDG_CONFIG_HOME", old_home);
  EXPECT_EQ(unprotect_secret(sealed), "mine");
}

}  // namespace

namespace {

// When no key can be made (the config folder cannot exist), the password is
// left out of the file rather than written in the clear.
TEST(Secret, WithoutAKeyNothingIsStored) {
  const QByteArray old_home = qgetenv("XDG_CONFIG_HOME");
  const QString blocker = QString::fromUtf8(old_home) + "/blocker";
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  qputenv("XDG_CONFIG_HOME", (blocker + "/config").toUtf8());
  EXPECT_EQ(protect_secret("hunter2"), "");
  // Without a key nothing sealed opens.
  const QString hex_word = QString("DEADBEEF").repeated(12);
  EXPECT_EQ(unprotect_secret(hex_word), std::nullopt);
  qputenv("XDG_CONFIG_HOME", old_home);
  EXPECT_NE(protect_secret("hunter2"), "");
}

}  // namespace
