/*
 * Builds the table of writers that the full-disk test runs, each a pair of plain functions: a
 * prepare that lays down an older set of files, and a write that changes them once through the
 * program's own saving code. The writers cover the sync cache, the settings file, the address
 * book, the diary and the sent-message log, and each write returns a WriteOutcome whose message is
 * the text the program would show. Every function takes its paths only from the DiskFolders it is
 * given, so the preparing side and the writing side meet the same files when both call
 * diskFoldersUnder with one root. Only the sent log, whose append is not repeatable, brings a
 * reader-side check for after a retry.
 */
#include "disk_writers.h"

#include <algorithm>

#include "addressbook/address_book.h"
#include "app/folders.h"
#include "app/settings.h"
#include "base/files.h"
#include "base/ini.h"
#include "base/text.h"
#include "diary/diary.h"
#include "keyring/secret_store.h"
#include "sms/sent_log.h"
#include "sync/cache_patch.h"
#include "sync/cache_store.h"
#include "sync/cache_text.h"
#include "sync/google_config.h"

namespace reliability {
namespace {

// ------------------------------------------------------------ the cache

gsync::Json event(const std::string& id, const std::string& summary) {
  // The start and end are fixed, so events differ only in id and summary, and old and new files
  // differ only where a write changes them.
  return {{"kind", "calendar#event"},
          {"id", id},
          {"summary", summary},
          {"start", {{"dateTime", "2026-12-13T10:00:00+09:00"}}},
          {"end", {{"dateTime", "2026-12-13T11:00:00+09:00"}}}};
}

bool prepareEventList(const DiskFolders& f) {
  gsync::Json items = gsync::Json::array();
  // Four events, ev1 to ev4, under the nextSyncToken token-A; the patch below touches only ev1 and
  // ev2.
  for (int i = 1; i <= 4; ++i) items.push_back(event("ev" + std::to_string(i), "일정 " + std::to_string(i)));
  const gsync::Json list = {{"kind", "calendar#events"}, {"nextSyncToken", "token-A"}, {"items", items}};
  // Short-circuits: if the folder cannot be made the file is not written and false reports that
  // the old version was never laid down.
  return app::makeCacheFolder(f.cache) && gsync::writeCacheFile(f.cache + "primary.txt", list.dump(1));
}

WriteOutcome patchEventList(const DiskFolders& f) {
  WriteOutcome out;
  // One call carries a changed event (ev2), a new one (ev9), a removed one (ev1) and the next sync
  // token token-B; a failure message lands in out.message.
  out.ok = gsync::patchCachedList(f.cache, "primary", {event("ev2", "바뀐 일정"), event("ev9", "새 일정")}, {"ev1"},
                                  "token-B", &out.message);
  return out;
}

// The same id names an entry in the calendar list and, through itemFileName, the file of that
// calendar's events, so the removal below has something in both files.
const std::string kWorkCalendar = "work@group.calendar.google.com";

bool prepareCalendars(const DiskFolders& f) {
  const gsync::Json calendars = {
      {"kind", "calendar#calendarList"},
      {"items",
       {{{"kind", "calendar#calendarListEntry"}, {"id", "primary"}, {"summary", "내 일정"}},
        {{"kind", "calendar#calendarListEntry"}, {"id", kWorkCalendar}, {"summary", "회사"}}}}};
  const gsync::Json work = {{"kind", "calendar#events"}, {"items", {event("w1", "회의")}}};
  // The calendar list is written first, then the work calendar's event file; a failure at either
  // step makes the preparation false.
  return app::makeCacheFolder(f.cache) &&
         gsync::writeCacheFile(f.cache + gsync::kCalendarFile, calendars.dump(1)) &&
         gsync::writeCacheFile(f.cache + gsync::itemFileName(kWorkCalendar), work.dump(1));
}

// False with no message is "nothing to remove": after a removal that failed
// only at the folder's flush, the calendar is gone already.
WriteOutcome removeCalendar(const DiskFolders& f) {
  WriteOutcome out;
  out.ok = gsync::removeCachedItem(f.cache, gsync::kCalendarListName, kWorkCalendar, &out.message) ||
           out.message.empty();
  return out;
}

// ------------------------------------------------------------ daybook.ini

bool prepareSettings(const DiskFolders& f) {
  // The exit environment, with a non-ASCII song-list name so such text crosses the save, and the
  // account go into ini; only saveSettingsFile's result is returned.
  base::IniFile ini(f.program + "daybook.ini");
  app::AppSettings s;
  s.songList = "노래.lst";
  app::writeExitEnvironment(ini, s);
  app::writeAccount(ini, "minji.kim", "gmail.com");
  return app::saveSettingsFile(ini);
}

// The Google connection window's save of the client id (daybook.ini through
// app::saveSettingsFile), with the message it shows.
WriteOutcome saveClientId(const DiskFolders& f) {
  // The secret store is kept in memory, so of this save only daybook.ini reaches the disk; success
  // is read off an empty message.
  keyring::MemorySecretStore store;
  WriteOutcome out;
  out.message = gsync::saveOAuthClient(f.program + "daybook.ini", store,
                                       "123456789012-abcdefghij.apps.googleusercontent.com", "client-secret");
  out.ok = out.message.empty();
  return out;
}

// ------------------------------------------------------------ address book

addressbook::AddressBook bookOf(int persons) {
  addressbook::AddressBook book;
  // Runs from 0 to persons inclusive, so bookOf(4) holds five people, me00000 to me00004, with
  // index 0 the owner under kOwnName.
  for (int i = 0; i <= persons; ++i) {
    addressbook::AddressPerson p;
    p.id = base::format("me%05d", i);
    p.name = i == 0 ? addressbook::kOwnName : "사람" + std::to_string(i);
    p.mobile = base::format("0101234%04d", i);
    p.registered = 45000 + i;
    book.persons.push_back(p);
  }
  book.groups = {{"gr00001", "가족"}, {"gr00002", "친구"}};
  return book;
}

bool saveBookOf(const DiskFolders& f, int persons) {
  addressbook::Memberships members;
  // Only people 1 and up join a group, odd to gr00001 and even to gr00002: with 4, gr00001 gets
  // me00001 and me00003, gr00002 gets me00002 and me00004, and the owner stays in none.
  for (int i = 1; i <= persons; ++i) members[i % 2 ? "gr00001" : "gr00002"].push_back(base::format("me%05d", i));
  return addressbook::AddressFolder::inProgramFolder(f.program).save(bookOf(persons), members);
}

bool prepareBook(const DiskFolders& f) {
  // A file of another program in the folder: every save carries it along.
  return base::makeDirectories(f.program + "bees") &&
         base::writeBytesAtomic(f.program + "bees/notes.txt", "다른 프로그램의 메모") && saveBookOf(f, 4);
}

// The write grows the book from four people to six, plus the owner; the message stays empty, as
// this writer is listed as not telling the user.
WriteOutcome saveBook(const DiskFolders& f) { return {saveBookOf(f, 6), {}}; }

// ------------------------------------------------------------ diary

constexpr int kFirstDay = 46000;

bool prepareDiary(const DiskFolders& f) {
  const diary::DiaryFolder folder = diary::DiaryFolder::inProgramFolder(f.program);
  // Three days, kFirstDay to kFirstDay + 2, each with a first line and a body; any save that does
  // not return Saved ends the preparation with false.
  for (int d = 0; d < 3; ++d)
    if (folder.saveDay(kFirstDay + d, "첫 줄 " + std::to_string(d) + "\n오늘의 일기") != diary::SaveResult::Saved)
      return false;
  return true;
}

WriteOutcome saveDiaryDay(const DiskFolders& f) {
  // Rewrites only the middle day, kFirstDay + 1, so the days around it are the part of the folder
  // the write must leave alone.
  const diary::SaveResult result =
      diary::DiaryFolder::inProgramFolder(f.program).saveDay(kFirstDay + 1, "고친 제목\n고친 일기");
  return {result == diary::SaveResult::Saved, {}};
}

// ------------------------------------------------------------ sent log

const std::string kNewMessage = "셋째 문자\n둘째 줄";

bool prepareHistory(const DiskFolders& f) {
  const std::string out = f.program + "smsout";
  // The first message goes to one number and the second to two, which historyProblems relies on;
  // an empty key marks a failed append.
  return !sms::appendHistory(out, {"01011112222"}, 45000.5, "첫 문자").empty() &&
         !sms::appendHistory(out, {"01033334444", "01055556666"}, 45001.5, "둘째 문자").empty();
}

WriteOutcome appendMessage(const DiskFolders& f) {
  // Two recipients, so the append also has a recipient list to write, which historyProblems checks
  // after a retry.
  const std::string key =
      sms::appendHistory(f.program + "smsout", {"01077776666", "01012341234"}, 45002.5, kNewMessage);
  return {!key.empty(), {}};
}

// The old messages as they were, the new one at least once, each with its
// text and, sent to two, its recipient list.
std::string historyProblems(const DiskFolders& f) {
  const std::string out = f.program + "smsout";
  int newOnes = 0;
  bool first = false, second = false;
  for (const sms::HistoryEntry& e : sms::loadHistory(out)) {
    if (e.text == kNewMessage) {
      ++newOnes;
      // Every copy of the new message needs its two-number list; the first copy without one ends
      // the check with that key.
      if (sms::loadRecipientList(out, e.key).size() != 2) return e.key + " lacks its recipient list";
    }
    // The old entries must keep the keys ca00001 and ca00002, their texts, and a recipient list
    // only on the second.
    first = first || (e.key == "ca00001" && e.text == "첫 문자" && !e.hasList);
    second = second || (e.key == "ca00002" && e.text == "둘째 문자" && e.hasList);
  }
  if (!first || !second) return "an old message changed";
  // A duplicate of the new message passes, since after a failed append and a repeated one it may
  // be stored twice.
  return newOnes > 0 ? "" : "the new message is missing";
}

}  // namespace

DiskFolders diskFoldersUnder(const std::string& root) {
  const std::string data = base::withTrailingSlash(root) + "data/";
  // With root "/r" this gives data "/r/data/", program "/r/data/home/" and cache "/r/data/cache/",
  // so the data folder holds every file a writer touches.
  return {data, data + "home/", data + "cache/"};
}

const std::vector<DiskWriter>& diskWriters() {
  // Fields in order: name, prepare, write, tellsUser, repeatable, afterRetry; only the sent log,
  // which is not repeatable, brings its own check.
  static const std::vector<DiskWriter> writers = {
      {"cache patch", prepareEventList, patchEventList, true, true, nullptr},
      {"cache calendar removal", prepareCalendars, removeCalendar, true, true, nullptr},
      {"settings (daybook.ini)", prepareSettings, saveClientId, true, true, nullptr},
      {"address book", prepareBook, saveBook, false, true, nullptr},
      {"diary", prepareDiary, saveDiaryDay, false, true, nullptr},
      {"sent log", prepareHistory, appendMessage, false, false, historyProblems},
  };
  return writers;
}

const DiskWriter* findDiskWriter(std::string_view name) {
  const auto& all = diskWriters();
  const auto it = std::find_if(all.begin(), all.end(), [&](const DiskWriter& w) { return w.name == name; });
  // The pointer refers into the static table and stays valid for the whole run; an unknown name
  // gives nullptr.
  return it == all.end() ? nullptr : &*it;
}

bool hasHangul(std::string_view text) {
  // i + 2 < size keeps all three bytes of a sequence inside the text, so texts shorter than three
  // bytes give false.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if ((b0 & 0xF0) != 0xE0) continue;
    // Decodes a three-byte UTF-8 sequence: for EA B0 80 it is 0xA000 | 0xC00 | 0 = 0xAC00, the
    // first code point of the range tested below.
    const unsigned point = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                           (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
    if (point >= 0xAC00 && point <= 0xD7A3) return true;
  }
  return false;
}

}  // namespace reliability
