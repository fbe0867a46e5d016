// The inbox read on any server answer: the input is what the server sends
// (greeting, the LOGIN answer unless the greeting is PREAUTH, the SELECT
// answer, the UID FETCH answer), fed through the client's guard to libetpan
// from a stream in memory; the fetched envelopes then go through the
// client's conversion into records.  Every record must make a mails.dat line
// that reads back as itself.
//
// libetpan keeps every string its parser hands out in a table and takes it
// out when the string is freed its way.  A string freed behind the table's
// back leaves an entry that later meets a new string at the same address,
// which shows up as a leak or a wrong free inputs later.  The target wraps
// the table's two entry points, and after each input the table must be
// empty, so that the input that caused such a fault is the one reported.
#include <dlfcn.h>
#include <libetpan/libetpan.h>

#include <cstdlib>
#include <unordered_set>

#include "fuzz/fuzz_support.h"
#include "mail/imap_client.h"
#include "mail/mail_list.h"
#include "mail/mail_watch.h"
#include "support/scripted_imap_server.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;

void checkRecord(const mail::InboxSnapshot& inbox, const mail::ImapMessage& m) {
  const mail::MailEntry e = mail::mailEntryOf(inbox, m);
  const std::string line = mail::mailsLine(e);
  if (line.find_first_of("\r\n") != std::string::npos) std::abort();
  const auto again = mail::parseMailsLine(line);
  if (!again || again->key() != e.key() || mail::mailsLine(*again) != line) std::abort();
}

std::unordered_set<const char*>& heldStrings() {
  static std::unordered_set<const char*> held;
  return held;
}

}  // namespace

extern "C" int mmap_string_ref(MMAPString* string) {
  static const auto real =
      reinterpret_cast<int (*)(MMAPString*)>(dlsym(RTLD_NEXT, "mmap_string_ref"));
  const int rc = real(string);
  if (rc == 0) heldStrings().insert(string->str);
  return rc;
}

extern "C" int mmap_string_unref(char* str) {
  static const auto real = reinterpret_cast<int (*)(char*)>(dlsym(RTLD_NEXT, "mmap_string_unref"));
  const int rc = real(str);
  if (rc == 0) heldStrings().erase(str);
  return rc;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  testsupport::ScriptedImapServer server(fuzz::asText(data, size));
  mailstream_low* scriptLow = server.stream();
  // The client reads every server through its guard.
  mailstream_low* low = scriptLow ? mail::guardedStream(scriptLow) : nullptr;
  mailstream* stream = low ? mailstream_new(low, 8192) : nullptr;
  if (!stream) {
    if (low) mailstream_low_free(low);
    return 0;
  }
  mailimap* imap = mailimap_new(0, nullptr);
  int rc = mailimap_connect(imap, stream);
  // A greeting that is not PREAUTH is followed by the sign-in's answer.
  if (rc == MAILIMAP_NO_ERROR_NON_AUTHENTICATED) rc = mailimap_login(imap, "user", "password");
  else if (rc == MAILIMAP_NO_ERROR_AUTHENTICATED) rc = MAILIMAP_NO_ERROR;
  if (rc == MAILIMAP_NO_ERROR) {
    mail::InboxSnapshot inbox;
    if (mail::readInbox(imap, inbox).ok())
      for (const mail::ImapMessage& m : inbox.messages) checkRecord(inbox, m);
  }
  mailimap_free(imap);
  if (!heldStrings().empty()) std::abort();
  return 0;
}
