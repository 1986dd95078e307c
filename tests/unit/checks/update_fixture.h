// Shared by the update tests: a recording process seam, recording hooks, an
// Ed25519 key pair made per test, and waiting with the event loop running.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

#include "files/app_dir.h"
#include "platform/process.h"
#include "checks/update.h"
#include "settings/settings.h"
#include "support/local_service.h"
#include "support/print_qt.h"
#include "support/wait.h"
#include "text/language.h"

namespace update_test {

// The shared waiting helper under this fixture's name.
inline bool wait_until(const std::function<bool()>& cond, int ms = 20000) {
  return wait_for(cond, ms);
}

inline QString hex(const unsigned char* bytes, size_t n) {
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), int(n)).toHex());
}

struct KeyPair {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  KeyPair() {
    if (sodium_init() < 0) ADD_FAILURE() << "sodium_init";
    crypto_sign_keypair(pk, sk);
  }
  QString public_hex() const { return hex(pk, sizeof pk); }
  QString secret_hex() const { return hex(sk, sizeof sk); }
};

struct Started {
  QString program;
  QStringList arguments;
  QByteArray content;  // the file as it was when it was started
  bool executable = false;
};

// Records every start (and its place among the hooks' calls) instead of starting.
class RecordingProcess : public Process {
 public:
  RecordingProcess(std::vector<Started>* started, QStringList* events)
      : started_(started), events_(events) {}
  bool start_detached(const QString& program, const QStringList& arguments) override {
    Started s{program, arguments, {}, false};
    QFile f(program);
    if (f.open(QIODevice::ReadOnly)) s.content = f.readAll();
    s.executable = (QFile::permissions(program) & QFile::ExeOwner) != 0;
    started_->push_back(s);
    *events_ << "start";
    return true;
  }

 private:
  std::vector<Started>* started_;
  QStringList* events_;
};

class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_dir.clear();
    apply_english_texts();
    ASSERT_TRUE(home.isValid());
    app_dir = home.path() + "/";
    // Offers need a key in force; the download tests set the one they sign with.
    settings.service.update_key = KeyPair().public_hex();
    forget_update_key_note();
    Process::install(std::make_unique<RecordingProcess>(&started, &events));
    hooks.ask = [this](const QString& text, const QString& caption) {
      questions << caption + "|" + text;
      events << "ask";
      return answer_yes;
    };
    hooks.save_queue = [this] { events << "save_queue"; };
    hooks.quit = [this] { events << "quit"; };
    hooks.report = [this](const QString& m) {
      reports << m;
      events << "report";
    };
  }
  void TearDown() override {
    // Let the finished download thread be deleted before the next test.
    wait_until([] { return false; }, 50);
    Process::install(nullptr);
  }

  // Service configuration serving `update_bytes` signed with `signer`
  // (nullptr: no signature available); no update file when `update_bytes`
  // is empty.
  QString service_config(const QByteArray& update_bytes, const KeyPair* signer,
                         const QString& version = "V1.3") {
    QString ini = "[service]\nversion=" + version + "\n";
    if (!update_bytes.isEmpty()) {
      QFile f(served_path());
      if (!f.open(QIODevice::WriteOnly) || f.write(update_bytes) != update_bytes.size())
        ADD_FAILURE() << "cannot write " << served_path().toStdString();
      ini += "update_file=" + served_path() + "\n";
    }
    if (signer) ini += "update_secret_key=" + signer->secret_hex() + "\n";
    return ini;
  }
  QString served_path() const { return served.path() + "/served-update.exe"; }
  QString downloaded_path() const { return app_dir + "update.exe"; }

  // One offer, answered Yes, until its outcome is in (started or reported).
  void offer_and_wait() {
    answer_yes = true;
    offer_update(&context, settings, hooks);
    ASSERT_TRUE(wait_until([&] { return events.contains("quit") || !reports.isEmpty(); }))
        << "no outcome; events: " << events.join(",").toStdString();
  }

  static QStringList paths_of(const QJsonArray& requests) {
    QStringList paths;
    for (const auto& r : requests) paths << r.toObject().value("path").toString();
    return paths;
  }

  QTemporaryDir home, served;
  QObject context;
  Settings settings;  // the settings in force, handed to each call
  UpdateHooks hooks;
  bool answer_yes = false;
  QStringList questions, reports, events;
  std::vector<Started> started;
};

}  // namespace update_test
