// "구글읽기" and "구글저장" of the address book: the People API requests,
// made through the Google session (request kinds 1 to 3, so that the
// session's sign-in, token refresh and one-operation rule apply), around
// the merge and the write plan of addressbook/google_contacts.  The window
// and daybook-cli both run these.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "addressbook/address_editor.h"
#include "addressbook/google_contacts.h"

namespace gsync {
class GoogleSession;
}

namespace addressbook {

// Progress: the step's text and its number out of three.
using SyncProgress = std::function<void(const std::string& text, int step)>;

struct WriteOutcome {
  int sent = 0;                       // persons and groups Google took
  std::vector<std::string> failures;  // one Korean line per refused entry
  bool nothingToSend = false;
};

// "구글 주소록 읽기에 실패하였습니다."
std::string readFailureText();

class GoogleContactsSync {
 public:
  explicit GoogleContactsSync(gsync::GoogleSession& session) : session_(session) {}

  // Reads the groups and every page of the contacts, merges them into the
  // editor's working lists and keeps the state of this read in the cache
  // folder.  Throws gsync::RequestError when a request fails (nothing is
  // merged then).
  MergeCounts read(AddressEditor& editor, const SyncProgress& progress = {});
  // Sends what changed since the last read (groups first, so that new
  // groups have their ids for the memberships; then persons in batches of
  // at most 50) and keeps the new state.  Throws gsync::RequestError for a
  // request that failed as a whole; entries Google refused one by one are
  // in the outcome.  False state (no read yet): throws std::runtime_error.
  WriteOutcome write(AddressEditor& editor, const SyncProgress& progress = {});
  // Whether a read left its state in the cache folder.
  bool hasState() const;

 private:
  Json request(int kind, const std::string& stage, const std::string& method, const std::string& url,
               const Json* body, const std::vector<std::pair<std::string, std::string>>& query = {});
  std::string people(const std::string& path) const;

  gsync::GoogleSession& session_;
};

}  // namespace addressbook
