// "구글읽기" and "구글저장" of the address book: the People API requests,
// made through the Google session as three steps (read, groups, persons),
// each one operation that starts over after a sign-in, around the merge
// and the write plan of addressbook/google_contacts.  The window and
// daybook-cli both run these.
//
// Both run in steps.  Each step is one operation of the session that passes
// the request layer's gate: without a session the sign-in comes first and
// the step runs again after it; an expired token is refreshed first and the
// step runs again then.  The end of every step is told to a
// ContactsSyncListener, which starts the next step: the window queues it,
// so it stays responsive between the steps; the command-line tool calls it
// at once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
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
};

// The ends of the steps, in the order they come.
class ContactsSyncListener {
 public:
  virtual ~ContactsSyncListener() = default;
  // Google's groups and contacts are read: merge() takes them in.
  virtual void contactsRead() = 0;
  // A batch of group changes was sent and more remain: sendGroups() again.
  virtual void groupsBatchSent() = 0;
  // Every group change is sent: sendContacts() sends the first persons.
  virtual void groupsSent() = 0;
  // A batch of persons was sent and more remain: sendContacts() again.
  virtual void contactsBatchSent() = 0;
  // The last batch of persons was sent: outcome() holds the whole write.
  virtual void contactsSent() = 0;
};

// "구글 주소록 읽기에 실패하였습니다."
std::string readFailureText();

class GoogleContactsSync {
 public:
  // A step that waits for a sign-in or a token refresh runs again from its
  // beginning once the token is there, while this object lives.
  GoogleContactsSync(gsync::GoogleSession& session, ContactsSyncListener& listener);
  ~GoogleContactsSync();
  GoogleContactsSync(const GoogleContactsSync&) = delete;
  GoogleContactsSync& operator=(const GoogleContactsSync&) = delete;

  void setProgress(SyncProgress progress) { progress_ = std::move(progress); }

  // Reads the groups and every page of the contacts, then
  // contactsRead().  Throws gsync::RequestError when a request fails.
  void read();
  // Takes what the last read brought into the editor's working lists and
  // keeps the state of this read in the cache folder.  Throws
  // std::runtime_error (readFailureText) when no read brought anything.
  MergeCounts merge(AddressEditor& editor);

  // Works out what changed in `editor` since the last read and sends the
  // first groups batch.  The editor must outlive the write.  Throws
  // std::runtime_error (readFailureText) when no read left its state.
  void write(AddressEditor& editor);
  // The next batch of at most 50 group changes: groups that were
  // deleted, renamed or made (made ones get their ids here, before their
  // members are sent); then groupsBatchSent() or groupsSent().
  void sendGroups();
  // The next batch of at most 50 persons: new ones, then changed
  // ones (update masks, each person's etag), then deleted ones; then
  // contactsBatchSent() or contactsSent().  Entries Google refuses one by
  // one are counted in the outcome; a request refused as a whole throws
  // gsync::RequestError and is sent again by the next call.  Persons whose
  // create may have reached Google without its answer being kept (the
  // program was killed, the answer was lost) are first looked up on Google
  // by their mark, so that no person is created twice.
  void sendContacts();
  const WriteOutcome& outcome() const { return outcome_; }
  // Whether a write is under way (its last batch is not sent yet).
  bool writing() const { return write_.has_value(); }

  // Whether a read left its state in the cache folder.
  bool hasState() const;

 private:
  struct Write {
    AddressEditor* editor = nullptr;
    SyncState state;
    WritePlan plan;
  };
  // The steps, each started over from its beginning after a sign-in.
  enum class Step { Read, Groups, Persons };
  // Runs `body` as one step through the session and the gate; false when
  // it did not run here (it waits for a sign-in, or ran again after a token
  // refresh).
  bool step(Step which, const std::function<void()>& body);
  void repeat(Step which);
  Json request(const std::string& method, const std::string& url, const Json* body,
               const std::vector<std::pair<std::string, std::string>>& query = {});
  std::string people(const std::string& path) const;
  void report(const char* text, int number) const;
  std::vector<std::string> groupNamesOf(const std::string& personId) const;
  // Takes Google's answer for a person into the state of the write.
  void taken(const AddressPerson& person, const Json& answer);
  void keepState();
  // The user's groups, page by page.
  std::vector<GoogleGroup> userGroups();
  std::optional<GoogleGroup> groupOnGoogle(const std::function<bool(const GoogleGroup&)>& wanted);
  void deleteGroup(const WritePlan::GroupChange& change);
  void renameGroup(const WritePlan::GroupChange& change);
  void createGroup(const WritePlan::GroupChange& change);
  // Every contact of the user with `fields`, page by page.
  void forEachConnection(const char* fields, const std::function<void(const Json&)>& visit);
  void settleInFlight();
  void adopt(const std::string& localId, const SyncState::Linked& link);
  void createPersons();
  void updatePersons();
  void deletePersons();
  // After a 404 on a delete batch: the batch's persons already gone leave
  // the plan and the state; false when none was gone.
  bool dropDeletedAlready(const std::vector<SyncState::Linked>& batch);
  void keepDeleted(const std::vector<SyncState::Linked>& batch);

  gsync::GoogleSession& session_;
  ContactsSyncListener& listener_;
  // A step held for a sign-in runs only while this object lives.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  SyncProgress progress_;
  std::optional<std::vector<GoogleGroup>> readGroups_;
  std::vector<GoogleContact> readContacts_;
  std::optional<Write> write_;
  WriteOutcome outcome_;
};

// A whole read (with its merge) or write, each step starting the next as
// soon as it ends: for callers without an event loop (daybook-cli, tests).
class ContactsSyncRun final : private ContactsSyncListener {
 public:
  explicit ContactsSyncRun(gsync::GoogleSession& session) : sync_(session, *this) {}

  // The merge's counts; nothing when the read waits for a sign-in.  Errors
  // as GoogleContactsSync's.
  std::optional<MergeCounts> read(AddressEditor& editor);
  // The write's outcome; nothing when a step waits for a sign-in.
  std::optional<WriteOutcome> write(AddressEditor& editor);
  GoogleContactsSync& sync() { return sync_; }

 private:
  void contactsRead() override;
  void groupsBatchSent() override { sync_.sendGroups(); }
  void groupsSent() override { sync_.sendContacts(); }
  void contactsBatchSent() override { sync_.sendContacts(); }
  void contactsSent() override { done_ = true; }

  GoogleContactsSync sync_;
  AddressEditor* editor_ = nullptr;
  MergeCounts counts_;
  bool done_ = false;
};

}  // namespace addressbook
