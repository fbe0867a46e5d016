// What the IMAP parser gets to read of a server's answers, and an inbox read
// through it, on scripted answers held in memory.
#include <gtest/gtest.h>
#include <libetpan/libetpan.h>

#include <string>

#include "mail/imap_client.h"
#include "support/scripted_imap_server.h"

namespace {

// Everything the guard passes on of `server`, read in small pieces.
std::string throughGuard(const std::string& server) {
  // Each call builds a fresh scripted server, so no case shares state with another. The guard
  // wraps the server's low-level stream, and only the guard is read from.
  testsupport::ScriptedImapServer script(server);
  mailstream_low* low = mail::guardedStream(script.stream());
  std::string out;
  // Reading seven bytes at a time splits answers and literals across many reads, so the guard has
  // to keep its place between calls instead of seeing one answer per read.
  char buf[7];
  // The loop stops on zero (the script is used up) or on a negative result, so an error looks like
  // an early end and the output simply stops there.
  for (ssize_t n; (n = mailstream_low_read(low, buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  mailstream_low_free(low);
  return out;
}

// Every case is fed after this greeting and expected after it, because the guard treats the first
// answer as the greeting (see the last two checks).
const std::string kGreeting = "* OK ready\r\n";

TEST(ImapGuardTest, PassesWholePlainAnswersAndMakesTheOthersHarmless) {
  // A labelled case: the bytes the server sends, and the exact bytes the parser must receive.
  struct Case {
    const char* what;
    std::string server;
    std::string parser;
  };
  // A dropped item goes with the space before it, and its list still closes. In the second case
  // the quoted flags and the three-byte literal x)y are removed, leaving (\Seen $Work); the )
  // inside the literal counts as literal data, not as the list's end. Literal headers come out as
  // {n}\r\n, and a 21-digit literal size cuts the stream after the last whole answer.
  const Case cases[] = {
      {"plain answers unchanged",
       "* 1 FETCH (UID 7 FLAGS (\\Seen $Work) ENVELOPE (NIL {3}\r\nabc NIL NIL NIL NIL NIL NIL NIL "
       "NIL))\r\n* OK [UIDVALIDITY 9] x\r\n",
       "* 1 FETCH (UID 7 FLAGS (\\Seen $Work) ENVELOPE (NIL {3}\r\nabc NIL NIL NIL NIL NIL NIL NIL "
       "NIL))\r\n* OK [UIDVALIDITY 9] x\r\n"},
      {"string and literal flags dropped",
       "* 1 FETCH (UID 7 FLAGS (\"a b\" \\Seen {3}\r\nx)y $Work \"\\\"\"))\r\n",
       "* 1 FETCH (UID 7 FLAGS (\\Seen $Work))\r\n"},
      {"items not asked for dropped",
       "* 1 FETCH (UID 7 BODY (\"text\" \"plain\" (abc \"x\") NIL NIL odd 3 1) MODSEQ (5) "
       "BODY[HEADER.FIELDS (DATE)]<0> {2}\r\nab FLAGS (\\Seen))\r\n",
       "* 1 FETCH (UID 7 FLAGS (\\Seen))\r\n"},
      {"a list that does not end drops the rest", "* 1 FETCH (UID 7 BODY (\"text\" (abc\r\n",
       "* 1 FETCH (UID 7)\r\n"},
      {"untagged answers the client never reads dropped",
       "* STATUS INBOX (MESSAGES 3)\r\n* 2 EXISTS\r\n* ID (\"name\" {3}\r\nabc)\r\n* 3 "
       "expunge\r\na1 OK done\r\n",
       "* 2 EXISTS\r\n* 3 expunge\r\na1 OK done\r\n"},
      {"an envelope not in its strict form dropped",
       "* 1 FETCH (UID 7 ENVELOPE (NIL \"s\" ((NIL NIL \"a\" \"b\")) NIL) FLAGS (\\Seen))\r\n",
       "* 1 FETCH (UID 7 FLAGS (\\Seen))\r\n"},
      {"an envelope holding NUL dropped",
       std::string("* 1 FETCH (UID 7 ENVELOPE (NIL \"a") + '\0' +
           "b\" NIL NIL NIL NIL NIL NIL NIL NIL))\r\n",
       "* 1 FETCH (UID 7)\r\n"},
      {"a host the parser mistakes for a word of its own dropped",
       "* 1 FETCH (UID 7 ENVELOPE (NIL NIL ((NIL NIL \"a\" \"qq.com\\\"x\")) NIL NIL NIL NIL NIL "
       "NIL NIL))\r\n",
       "* 1 FETCH (UID 7)\r\n"},
      {"a FETCH not read item by item dropped",
       "* -3 FETCH (UID 1)\r\n* 3 FETCH ~(UID 1)\r\n* 4 EXISTS\r\n", "* 4 EXISTS\r\n"},
      {"strict LIST answers kept, others dropped",
       "* LIST (\\HasNoChildren \\Trash) \"/\" \"[Gmail]/Trash\"\r\n* LIST () NIL INBOX\r\n"
       "* LIST () \"/\" \"open\r\n* LIST (x) \"/\" Junk\r\n* LIST () \"/\" {4} x\r\n",
       "* LIST (\\HasNoChildren \\Trash) \"/\" \"[Gmail]/Trash\"\r\n* LIST () NIL INBOX\r\n"},
      {"tabs and leading blanks read as the parser reads them",
       " \t* 1 FETCH\t(UID 7 BODY (\"a\") FLAGS (\"x\"\t\\Seen))\r\n \ta1 OK\t[PERMANENTFLAGS "
       "(\"y\")] done\r\n",
       "* 1 FETCH (UID 7 FLAGS (\\Seen))\r\na1 OK done\r\n"},
      {"only strings in the list", "* FLAGS (\"x\")\r\n", "* FLAGS ()\r\n"},
      {"literals only where the parser reads strings",
       "* OK x {11}\r\n* 1 FETCH (UID 1 ENVELOPE (bad))\r\n* 2 EXISTS\r\n",
       "* OK x {11}\r\n* 1 FETCH (UID 1)\r\n* 2 EXISTS\r\n"},
      {"a literal's line ending written in the one form both read, an empty literal counted",
       "* 1 FETCH (UID 1 ENVELOPE (NIL {2+} \r\r\nab NIL NIL NIL NIL NIL NIL NIL {0}\n))\r\n",
       "* 1 FETCH (UID 1 ENVELOPE (NIL {2}\r\nab NIL NIL NIL NIL NIL NIL NIL {0}\r\n))\r\n"},
      {"FETCH answers not in their strict form dropped",
       "* 1 FETCH (UID 01)\r\n* 2 FETCH (UID 2 FLAGS (\\*))\r\n* 3 FETCH (UID 3) x\r\n* 4 FETCH "
       "(UID 4)\r\n",
       "* 4 FETCH (UID 4)\r\n"},
      {"an unclosed list dropped", "* FLAGS (\\Seen \"x\"\r\n* 1 EXISTS\r\n", "* 1 EXISTS\r\n"},
      {"FLAGS inside a string or literal left alone",
       "* 1 FETCH (ENVELOPE (NIL \"FLAGS (\\\"x\\\")\" NIL NIL NIL NIL NIL NIL NIL {11}\r\nFLAGS "
       "(\"y\")))\r\n",
       "* 1 FETCH (ENVELOPE (NIL \"FLAGS (\\\"x\\\")\" NIL NIL NIL NIL NIL NIL NIL {11}\r\nFLAGS "
       "(\"y\")))\r\n"},
      {"list response codes dropped, one behind another too",
       "* OK [PERMANENTFLAGS (\"x\" \\Seen)] ok\r\n* OK [CAPABILITY A B][PERMANENTFLAGS (\\*)] "
       "ok\r\n",
       "* OK ok\r\n* OK ok\r\n"},
      {"answer cut by the end of the connection dropped",
       "* 1 EXISTS\r\n* 2 FETCH (UID 3 ENVELOPE ({9}\r\nab", "* 1 EXISTS\r\n"},
      {"a literal too large for any inbox ends the stream",
       "* 1 EXISTS\r\n* 2 FETCH (ENVELOPE (NIL {222222222222222222225}\r\nab NIL))\r\n* 3 "
       "EXISTS\r\n",
       "* 1 EXISTS\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(throughGuard(kGreeting + c.server), kGreeting + c.parser) << c.what;
  // With BYE as the greeting, nothing reaches the parser, not even that line or the answers after
  // it.
  EXPECT_EQ(throughGuard("* BYE go away\r\n* OK more\r\n"), "") << "a BYE greeting ends the stream";
  // A first line that is not a greeting also yields nothing, so the FETCH and BYE after it are
  // never weighed as answers.
  EXPECT_EQ(throughGuard("* ODD x\r\n* 1 FETCH (UID 01)\r\n* BYE\n* OK more\r\n"), "")
      << "the greeting is the first answer the parser gets";
}

TEST(ImapGuardTest, InboxWithStringFlagsAndBodyStructuresReadsEveryMessage) {
  // The parser frees a string flag the wrong way; read many times in one
  // process, its table of strings then loses track of memory (a leak under
  // the sanitizers) unless the guard keeps such flags away from it.  It
  // leaks an atom in a body structure too, and frees the strings of a
  // malformed envelope wrongly.
  const std::string server =
      "* PREAUTH ready\r\n"
      "* FLAGS (\\Seen \"odd flag\")\r\n"
      "* 2 EXISTS\r\n"
      "* OK [UIDVALIDITY 17] ok\r\n"
      "1 OK [READ-WRITE] selected\r\n"
      "* 1 FETCH (UID 5 FLAGS (\"x\" \\Seen) ENVELOPE (NIL \"one\" NIL NIL NIL NIL NIL NIL NIL "
      "NIL))\r\n"
      "* 2 FETCH (UID 6 BODY (\"text\" \"plain\" (abc \"x\") NIL NIL odd 3 1) FLAGS ({1}\r\ny "
      "$Work) ENVELOPE (NIL \"two\" NIL NIL NIL NIL NIL NIL NIL NIL))\r\n"
      "* 3 FETCH (UID 8 ENVELOPE (\"date\" \"three\" ((NIL NIL \"a\" \"b\")) \"x\" \"y\" "
      "\"z\"))\r\n"
      "2 OK done\r\n";
  // Fifty rounds in one process let a leak or a wrong free inside the parser show up under the
  // sanitizers. Each round gets its own server, stream and session.
  for (int round = 0; round < 50; ++round) {
    testsupport::ScriptedImapServer script(server);
    // The guard sits below libetpan's buffered stream (8192 bytes), so the parser sees only what
    // the guard passed.
    mailstream* stream = mailstream_new(mail::guardedStream(script.stream()), 8192);
    mailimap* imap = mailimap_new(0, nullptr);
    // The PREAUTH greeting makes connect report an authenticated session, so the script holds no
    // login step.
    ASSERT_EQ(mailimap_connect(imap, stream), MAILIMAP_NO_ERROR_AUTHENTICATED);
    mail::InboxSnapshot inbox;
    const mail::ImapOutcome outcome = mail::readInbox(imap, inbox);
    // The session is freed before the assertions, so a failing ASSERT, which returns from the
    // test, cannot leave it allocated.
    mailimap_free(imap);
    ASSERT_TRUE(outcome.ok()) << outcome.reason;
    // Taken from the untagged OK [UIDVALIDITY 17] answer that comes before the select completes.
    EXPECT_EQ(inbox.uidValidity, 17u);
    // The count follows the three FETCH answers, not the EXISTS of two.
    ASSERT_EQ(inbox.messages.size(), 3u);
    EXPECT_EQ(inbox.messages[0].uid, 5u);
    EXPECT_TRUE(inbox.messages[0].seen);
    EXPECT_EQ(inbox.messages[0].subject, "one");
    EXPECT_EQ(inbox.messages[1].uid, 6u);
    // Its FLAGS list holds only a one-byte literal and $Work, with no \Seen, so the message is
    // unseen; the literal never reaches the parser.
    EXPECT_FALSE(inbox.messages[1].seen);
    EXPECT_EQ(inbox.messages[1].subject, "two");
    EXPECT_EQ(inbox.messages[2].uid, 8u);
    // The third envelope has six fields instead of ten, so the guard drops the whole ENVELOPE
    // item; the message keeps its UID but has no subject.
    EXPECT_EQ(inbox.messages[2].subject, "") << "the malformed envelope is left out";
  }
}

}  // namespace
