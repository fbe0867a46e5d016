// What was sent: the numbers the user sent from ("sent.dat") and the history
// of sent messages (folder "smsout": "call.dat" with one line per message,
// key.dat with its text, key.lst with its numbers when there were several).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/datetime.h"

namespace sms {

// ------------------------------------------------------------ sent-from list

// The numbers of "sent.dat" in `folder` (with its trailing separator), in
// the order added; none when the file is missing.
std::vector<std::string> loadSentFrom(const std::string& folder);
bool saveSentFrom(const std::string& folder, const std::vector<std::string>& numbers);
// Appends the number (reduced to digits) unless it is there already.
bool addSentFrom(const std::string& folder, const std::string& number);

// ------------------------------------------------------------ history

struct HistoryEntry {
  std::string key;  // "ca00001"
  bool hasList = false;
  std::string name;    // address-book name of the number, if any
  std::string number;  // first recipient, digits only
  base::DateTime time = 0;
  std::string text;  // line breaks as "\n"
};

using NameLookup = std::function<std::string(const std::string& number)>;

// The entries of `smsFolder`/call.dat, newest first.  Lines without a key
// or a readable time are skipped.
std::vector<HistoryEntry> loadHistory(const std::string& smsFolder, const NameLookup& nameOf = {});
// "ca" and one more than the largest number among the entries, from 1.
std::string nextHistoryKey(const std::vector<HistoryEntry>& entries);
// Writes the text (line breaks as "\r\n", "<br>" counting as one) to key.dat,
// appends the line to call.dat, and key.lst with every number when there
// were several.  Answers the key; empty when a file could not be written.
std::string appendHistory(const std::string& smsFolder, const std::vector<std::string>& numbers,
                          base::DateTime time, const std::string& text);
// A send the portal confirmed: its sender number into sent.dat and its
// entry into the history of `programFolder`/smsout.  False when either could
// not be written (the message was sent all the same: sentButNotLoggedText).
bool logConfirmedSend(const std::string& programFolder, const std::string& from,
                      const std::vector<std::string>& numbers, base::DateTime time, const std::string& text);
std::string sentButNotLoggedText();
// Removes the entries' files and their lines of call.dat (the line whose
// first field is the key).
bool deleteHistory(const std::string& smsFolder, const std::vector<HistoryEntry>& entries);
// The numbers of an entry's recipient list file.
std::vector<std::string> loadRecipientList(const std::string& smsFolder, const std::string& key);

// "%.5d" keys and times as call.dat writes them.
std::string formatHistoryTime(base::DateTime time);

}  // namespace sms
