// What the account checks found out about the chosen account, as the upload
// reads it: whether it may be used, and what the form sends for it.
#pragma once

#include <QString>

struct AccountState {
  // "VALiD", the refusal the check showed (in the language then in force),
  // or empty while no check of the chosen account has answered.
  QString login_state;
  QString member_id;  // the Trovian account's id; never saved
  // The user chose to upload with the expired premium account anyway.
  bool upload_though_expired = false;
  // The words of an expired premium account in the language in force, put
  // into the copy a worker thread takes (it cannot read the message table):
  // the account is that one when login_state equals them.
  QString premium_expired_text;
};

// The account checks as the run sees them: what they found, whether one is
// in flight, and a way to ask for one. The window and the command-line
// uploader each hand theirs to the run control.
class AccountSource {
 public:
  virtual ~AccountSource() = default;
  virtual const AccountState& state() const = 0;
  // An account check is in flight.
  virtual bool check_running() const = 0;
  // Starts a check of the chosen account; false when none was started.
  // Throws std::runtime_error when a connection setting cannot be used.
  virtual bool start_check() = 0;
};
