#include "mail/imap_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <libetpan/libetpan.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <regex>
#include <string_view>

#include "base/text.h"

namespace mail {
namespace {

const char* kConnectFailed = "메일 서버에 연결할 수 없습니다.";
const char* kLoginRefused =
    "메일 서버가 로그인을 거부했습니다. 구글 계정으로 다시 로그인하거나 앱 비밀번호를 입력해 주세요.";
const char* kReadFailed = "받은 편지함을 읽지 못했습니다.";

// ---------------------------------------------------------------- TLS stream

struct TlsChannel {
  int fd = -1;
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  ~TlsChannel() {
    if (ssl) SSL_free(ssl);
    if (ctx) SSL_CTX_free(ctx);
    if (fd >= 0) ::close(fd);
  }
};

ssize_t tlsRead(mailstream_low* s, void* buf, size_t count) {
  auto* t = static_cast<TlsChannel*>(s->data);
  ERR_clear_error();
  const int n = SSL_read(t->ssl, buf, static_cast<int>(count));
  if (n > 0) return n;
  return SSL_get_error(t->ssl, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

ssize_t tlsWrite(mailstream_low* s, const void* buf, size_t count) {
  auto* t = static_cast<TlsChannel*>(s->data);
  ERR_clear_error();
  const int n = SSL_write(t->ssl, buf, static_cast<int>(count));
  return n > 0 ? n : -1;
}

int tlsClose(mailstream_low* s) {
  auto* t = static_cast<TlsChannel*>(s->data);
  if (t->ssl) SSL_shutdown(t->ssl);
  return 0;
}

int tlsFd(mailstream_low* s) { return static_cast<TlsChannel*>(s->data)->fd; }

void tlsFree(mailstream_low* s) {
  delete static_cast<TlsChannel*>(s->data);
  free(s);
}

void tlsCancel(mailstream_low*) {}

mailstream_low_driver tlsDriver = [] {
  mailstream_low_driver d{};
  d.mailstream_read = tlsRead;
  d.mailstream_write = tlsWrite;
  d.mailstream_close = tlsClose;
  d.mailstream_get_fd = tlsFd;
  d.mailstream_free = tlsFree;
  d.mailstream_cancel = tlsCancel;
  return d;
}();

// ---------------------------------------------------------------- response guard

// Reads IMAP values in their strict form, the form servers send.  The
// parser takes such a value the first way it tries; a malformed envelope
// sends it down a second, lenient way that frees the strings it read
// wrongly, so only envelopes this reader takes reach it.
class StrictReader {
 public:
  StrictReader(std::string_view text, std::size_t at) : text_(text), at_(at) {}

  std::size_t at() const { return at_; }

  // "(" date SP subject SP from SP sender SP reply-to SP to SP cc SP bcc SP
  // in-reply-to SP message-id ")"
  bool envelope() {
    if (!take('(') || !nstring() || !take(' ') || !nstring()) return false;
    for (int list = 0; list < 6; ++list)
      if (!take(' ') || !addressList()) return false;
    return take(' ') && nstring() && take(' ') && nstring() && take(')');
  }

  // "*" SP number SP "FETCH" SP "(" item *(SP item) ")" line end, the items
  // UID, FLAGS and ENVELOPE.
  bool fetchAnswer() {
    if (!take('*') || !take(' ') || !number() || !take(' ') || !word("FETCH") || !take(' ') ||
        !take('('))
      return false;
    do {
      if (word("UID")) {
        if (!take(' ') || !number()) return false;
      } else if (word("FLAGS")) {
        if (!take(' ') || !flagList()) return false;
      } else if (word("ENVELOPE")) {
        if (!take(' ') || !envelope()) return false;
      } else {
        return false;
      }
    } while (take(' '));
    return take(')') && lineEnd();
  }

  // "*" SP "FLAGS" SP flag list, line end.
  bool flagsAnswer() {
    return take('*') && take(' ') && word("FLAGS") && take(' ') && flagList() && lineEnd();
  }

  // "*" SP "LIST" SP "(" ["\\" atom *(SP "\\" atom)] ")" SP delimiter SP
  // mailbox, line end, the delimiter NIL or one quoted character.
  bool listAnswer() {
    if (!take('*') || !take(' ') || !word("LIST") || !take(' ') || !take('(')) return false;
    if (!take(')')) {
      do {
        if (!take('\\') || !atom()) return false;
      } while (take(' '));
      if (!take(')')) return false;
    }
    if (!take(' ')) return false;
    if (!nil()) {
      const std::size_t from = at_;
      if (!quoted()) return false;
      const std::size_t length = at_ - from;
      if (length != 3 && !(length == 4 && text_[from + 1] == '\\')) return false;
    }
    return take(' ') && (atom(true) || quoted() || literal()) && lineEnd();
  }

 private:
  // "(" [flag *(SP flag)] ")", a flag an atom with or without "\\" before.
  bool flagList() {
    if (!take('(')) return false;
    if (take(')')) return true;
    do {
      take('\\');
      if (!atom()) return false;
    } while (take(' '));
    return take(')');
  }

  // A message number or UID: 1 to 4294967295, no leading zero.
  bool number() {
    const std::size_t from = at_;
    std::uint64_t n = 0;
    while (at_ < text_.size() && at_ - from < 10 && text_[at_] >= '0' && text_[at_] <= '9')
      n = n * 10 + static_cast<std::uint64_t>(text_[at_++] - '0');
    return at_ > from && text_[from] != '0' && n <= 0xFFFFFFFFu &&
           (at_ == text_.size() || text_[at_] < '0' || text_[at_] > '9');
  }

  bool word(std::string_view name) {
    if (!startsWith(name)) return false;
    at_ += name.size();
    return true;
  }

  // CRLF or LF, and the answer ends there.
  bool lineEnd() {
    take('\r');
    return take('\n') && at_ == text_.size();
  }

  bool take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool nil() {
    if (text_.size() - at_ < 3 || !base::equalsIgnoreCaseAscii(text_.substr(at_, 3), "NIL"))
      return false;
    at_ += 3;
    return true;
  }

  bool nstring() { return nil() || quoted() || literal(); }

  // Any character but NUL, CR and LF; only '"' and '\\' escaped.
  bool quoted() {
    if (!take('"')) return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      if (c == '\0' || c == '\r' || c == '\n') return false;
      if (c == '\\' && !take('"') && !take('\\')) return false;
    }
    return false;
  }

  // "{" number "}" CRLF and that many bytes, none of them NUL.
  bool literal() {
    if (!take('{')) return false;
    std::size_t n = 0;
    const std::size_t digits = at_;
    while (at_ < text_.size() && at_ - digits < 9 && text_[at_] >= '0' && text_[at_] <= '9')
      n = n * 10 + static_cast<std::size_t>(text_[at_++] - '0');
    if (at_ == digits || !take('}') || !take('\r') || !take('\n') || text_.size() - at_ < n ||
        text_.substr(at_, n).find('\0') != std::string_view::npos)
      return false;
    at_ += n;
    return true;
  }

  // "(" name SP route SP mailbox SP host ")"; the parser takes a host that
  // starts "qq.com\" as a word of its own and leaves the host unset.
  bool address() {
    return take('(') && nstring() && take(' ') && nstring() && take(' ') && nstring() &&
           take(' ') && !startsWith("\"qq.com\\\"") && nstring() && take(')');
  }

  bool startsWith(std::string_view word) const {
    return text_.size() - at_ >= word.size() &&
           base::equalsIgnoreCaseAscii(text_.substr(at_, word.size()), word);
  }

  // Printable ASCII but "(", ")", "{", blank, "%", "*", '"', "\\" and, in an
  // atom but not in a mailbox name, "]".
  bool atom(bool mailbox = false) {
    const std::size_t from = at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c <= ' ' || c >= 0x7f || std::string_view("(){%*\"\\").find(c) != std::string_view::npos ||
          (c == ']' && !mailbox))
        break;
      ++at_;
    }
    return at_ > from;
  }

  // NIL, or "(" one or more addresses ")"
  bool addressList() {
    if (nil()) return true;
    if (!take('(') || !address()) return false;
    for (;;) {
      const std::size_t before = at_;
      if (!address()) {
        at_ = before;
        break;
      }
    }
    return take(')');
  }

  std::string_view text_;
  std::size_t at_;
};

// libetpan's parser crashes, leaks or frees its strings wrongly on many
// malformed answers, and a server's answers are input from outside.  Every
// answer passes through this guard first, which hands the parser only what
// the client reads, in a form the parser takes the first way it tries:
// whole answers only (a line with the literals it announces, "{n}" and n
// bytes, and the rest of the line after them), so that what a closed
// connection cut off is dropped and the parser sees the end of the stream
// between answers; no literal larger than any inbox; response codes that are
// a name with at most one number; no untagged answers of kinds the client
// never reads; of a FETCH answer only UID, FLAGS and an envelope in its
// strict form; flags that are atoms.  A BYE greeting ends the stream.
class ResponseGuard {
 public:
  explicit ResponseGuard(mailstream_low* inner) : inner_(inner) {}
  ~ResponseGuard() { mailstream_low_free(inner_); }
  ResponseGuard(const ResponseGuard&) = delete;
  ResponseGuard& operator=(const ResponseGuard&) = delete;

  mailstream_low* inner() const { return inner_; }

  ssize_t read(void* buf, size_t count) {
    while (readyAt_ == ready_.size()) {
      ready_.clear();
      readyAt_ = 0;
      if (failed_) return -1;
      if (ended_) return 0;
      char chunk[4096];
      const ssize_t got = mailstream_low_read(inner_, chunk, sizeof chunk);
      if (got <= 0) {
        ended_ = true;
        if (got < 0) return got;
        continue;
      }
      pending_.append(chunk, static_cast<std::size_t>(got));
      // The whole answers before one too large still reach the parser.
      if (!takeWholeAnswers()) {
        failed_ = true;
        pending_.clear();
      }
    }
    const std::size_t n = std::min(count, ready_.size() - readyAt_);
    std::memcpy(buf, ready_.data() + readyAt_, n);
    readyAt_ += n;
    return static_cast<ssize_t>(n);
  }

 private:
  // An answer larger than this is no inbox listing; the connection fails.
  static constexpr std::size_t kMaxAnswer = std::size_t(64) << 20;

  // Moves the whole answers of `pending_` to `ready_`; false when the answer
  // being collected has grown too large.
  bool takeWholeAnswers() {
    for (;;) {
      if (inLiteral_) {
        if (pending_.size() - scanned_ < literalLeft_) break;
        scanned_ += literalLeft_;
        lineStart_ = scanned_;
        literalLeft_ = 0;
        inLiteral_ = false;
        continue;
      }
      std::size_t end = pending_.find('\n', scanned_);
      if (end == std::string::npos) break;
      end = plainBlanks(pending_, lineStart_, end);
      end = dropListCodes(pending_, lineStart_, end);
      // Only answers with strings in them have literals; elsewhere the
      // parser reads "{n}" as text and the next line as the next answer.
      // An answer that is dropped goes with its literals.
      if (lineStart_ == 0) literalsRead_ = carriesStrings(pending_) || !isUsedAnswer(pending_, end);
      if (literalsRead_) end = announcedLiteral(pending_, lineStart_, end);
      scanned_ = end + 1;
      lineStart_ = scanned_;
      if (inLiteral_) continue;
      std::size_t answerEnd = scanned_;
      bool passed = isUsedAnswer(pending_, answerEnd);
      if (passed) {
        answerEnd = dropStringFlags(pending_, keepAskedFetchItems(pending_, answerEnd));
        passed = inStrictForm(std::string_view(pending_).substr(0, answerEnd));
      }
      if (passed && !greeted_) {
        greeted_ = true;
        // A server that greets with BYE refuses the connection; the parser
        // leaks what it read of such a greeting, so it sees the stream end.
        if (isByeGreeting(pending_)) {
          pending_.clear();
          scanned_ = lineStart_ = 0;
          ended_ = true;
          return true;
        }
      }
      if (passed) ready_.append(pending_, 0, answerEnd);
      pending_.erase(0, answerEnd);
      scanned_ = lineStart_ = 0;
    }
    return pending_.size() <= kMaxAnswer && literalLeft_ <= kMaxAnswer;
  }

  // A FETCH, LIST or FLAGS answer reaches the parser only in the strict
  // form (after the rewrites above), which it reads the first way it tries
  // and to its end.  One it could not read might have it stop inside the
  // answer and read on from a line the guard took for a literal's.
  static bool inStrictForm(std::string_view answer) {
    if (!carriesStrings(answer)) return true;
    return StrictReader(answer, 0).fetchAnswer() || StrictReader(answer, 0).listAnswer() ||
           StrictReader(answer, 0).flagsAnswer();
  }

  // Whether the answer starting `line` is one whose strings may come as
  // literals: a FETCH, a LIST or a FLAGS.
  static bool carriesStrings(std::string_view line) {
    if (!line.starts_with("* ")) return false;
    line.remove_prefix(2);
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
      while (!line.empty() && line[0] >= '0' && line[0] <= '9') line.remove_prefix(1);
      while (line.starts_with(' ')) line.remove_prefix(1);
      return line.size() > 5 && base::equalsIgnoreCaseAscii(line.substr(0, 5), "FETCH");
    }
    for (std::string_view name : {"LIST", "FLAGS"})
      if (line.size() > name.size() && base::equalsIgnoreCaseAscii(line.substr(0, name.size()), name))
        return true;
    return false;
  }

  // When the line text[from, end) ends by announcing a literal ("{n}",
  // blanks, CR, LF), notes its size and writes the ending as "{n}" CRLF,
  // the one form the parser and the guard count alike.  Answers the line's
  // new end.
  std::size_t announcedLiteral(std::string& text, std::size_t from, std::size_t end) {
    std::size_t close = end;
    while (close > from && (text[close - 1] == '\r' || text[close - 1] == ' ')) --close;
    if (close == from || text[close - 1] != '}') return end;
    const std::size_t open = text.rfind('{', close - 1);
    if (open == std::string::npos || open < from) return end;
    std::string_view digits = std::string_view(text).substr(open + 1, close - 1 - open - 1);
    if (digits.ends_with('+')) digits.remove_suffix(1);
    if (digits.empty()) return end;
    // Any number of digits is a literal to the parser, which wraps a long
    // one round to some size it then allocates; past the largest answer the
    // count stays there, so that the connection fails instead.
    std::size_t n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return end;
      n = std::min(n * 10 + static_cast<std::size_t>(c - '0'), kMaxAnswer + 1);
    }
    const std::string ending = "{" + std::to_string(n) + "}\r";
    text.replace(open, end - open, ending);
    inLiteral_ = true;
    literalLeft_ = n;
    return open + ending.size();
  }

  // The parser takes a tab for a blank and skips blanks before most words,
  // the first of an answer too; the guard's own reading takes only single
  // blanks.  Tabs outside strings become blanks and an answer's leading
  // blanks go, so that both read the same.  Answers the line's new end.
  static std::size_t plainBlanks(std::string& text, std::size_t from, std::size_t end) {
    for (std::size_t p = from; p < end;) {
      if (text[p] == '"') {
        p = quotedEnd(text, p, end);
        continue;
      }
      if (text[p] == '\t') text[p] = ' ';
      ++p;
    }
    if (from != 0) return end;
    std::size_t blanks = 0;
    while (blanks < end && text[blanks] == ' ') ++blanks;
    text.erase(0, blanks);
    return end - blanks;
  }

  // Untagged answers of kinds the client never reads (STATUS, SEARCH,
  // NAMESPACE, QUOTA, ACL, ID, ...) are dropped whole: each brings its own
  // corner of the parser, and a server sends them only when asked or as
  // news the client has no use for.
  static bool isUsedAnswer(const std::string& text, std::size_t end) {
    const std::string_view answer = std::string_view(text).substr(0, end);
    if (!answer.starts_with('*')) return true;
    std::size_t p = 1;
    const auto word = [&] {
      while (p < answer.size() && answer[p] == ' ') ++p;
      const std::size_t from = p;
      while (p < answer.size() && answer[p] != ' ' && answer[p] != '\r' && answer[p] != '\n') ++p;
      return answer.substr(from, p - from);
    };
    std::string_view name = word();
    const bool counted = !name.empty() && std::all_of(name.begin(), name.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    if (counted) name = word();
    static constexpr std::string_view kCounted[] = {"EXISTS", "RECENT", "EXPUNGE", "FETCH"};
    static constexpr std::string_view kNamed[] = {"OK",      "NO",         "BAD",   "BYE",
                                                  "PREAUTH", "CAPABILITY", "FLAGS", "LIST"};
    const auto isName = [&](std::string_view used) {
      return base::equalsIgnoreCaseAscii(name, used);
    };
    if (!(counted ? std::any_of(std::begin(kCounted), std::end(kCounted), isName)
                  : std::any_of(std::begin(kNamed), std::end(kNamed), isName)))
      return false;
    return true;
  }

  // Adds `word` to a blank-separated list being rebuilt.
  static void appendWord(std::string& list, std::string_view word) {
    if (!list.empty()) list += ' ';
    list += word;
  }

  // A FETCH answer keeps only the items the client asks for (UID, FLAGS,
  // ENVELOPE).  The parser leaks on body structures that hold an atom where
  // it expects a string, and the other items are of no use here.  An item
  // whose value does not end where it should ends the list there; the rest
  // of the answer is dropped.  Answers the answer's new end.
  static std::size_t keepAskedFetchItems(std::string& text, std::size_t end) {
    const std::size_t open = fetchListOpen(text, end);
    if (open == std::string::npos) return end;
    std::string kept;
    bool changed = false;
    std::size_t p = open + 1;
    for (;;) {
      while (p < end && text[p] == ' ') ++p;
      if (p < end && text[p] == ')') break;
      const std::size_t nameEnd = fetchItemNameEnd(text, p, end);
      std::size_t valueStart = nameEnd;
      while (valueStart < end && text[valueStart] == ' ') ++valueStart;
      const std::size_t valueEnd = nameEnd == p || valueStart == nameEnd
                                       ? std::string::npos
                                       : fetchValueEnd(text, valueStart, end);
      if (valueEnd == std::string::npos) {
        changed = true;
        p = std::string::npos;
        break;
      }
      const std::string_view name = std::string_view(text).substr(p, nameEnd - p);
      bool asked = false;
      for (std::string_view item : {"UID", "FLAGS", "ENVELOPE"})
        asked = asked || base::equalsIgnoreCaseAscii(name, item);
      if (asked && base::equalsIgnoreCaseAscii(name, "ENVELOPE")) {
        StrictReader envelope(std::string_view(text).substr(0, end), valueStart);
        asked = envelope.envelope() && envelope.at() == valueEnd;
      }
      if (asked) {
        appendWord(kept, std::string_view(text).substr(p, valueEnd - p));
      } else {
        changed = true;
      }
      p = valueEnd;
    }
    if (!changed) return end;
    // A list cut short is closed and ends the answer's line.
    const bool whole = p != std::string::npos;
    const std::size_t rest = whole ? p + 1 : end;
    kept = "(" + kept + (whole ? ")" : ")\r\n");
    text.replace(open, rest - open, kept);
    return end - (rest - open) + kept.size();
  }

  // Where the "(" of "* n FETCH (" is when the answer starts so.
  static std::size_t fetchListOpen(const std::string& text, std::size_t end) {
    std::size_t p = 0;
    const auto blanks = [&] {
      const std::size_t from = p;
      while (p < end && text[p] == ' ') ++p;
      return p > from;
    };
    if (end < 2 || text[0] != '*') return std::string::npos;
    ++p;
    if (!blanks()) return std::string::npos;
    const std::size_t digits = p;
    while (p < end && text[p] >= '0' && text[p] <= '9') ++p;
    if (p == digits || !blanks()) return std::string::npos;
    constexpr std::string_view kFetch = "FETCH";
    if (end - p <= kFetch.size() ||
        !base::equalsIgnoreCaseAscii(std::string_view(text).substr(p, kFetch.size()), kFetch))
      return std::string::npos;
    p += kFetch.size();
    if (!blanks()) return std::string::npos;
    return p < end && text[p] == '(' ? p : std::string::npos;
  }

  // The end of a FETCH item's name ("UID", "BODY[HEADER.FIELDS (DATE)]<0>").
  static std::size_t fetchItemNameEnd(const std::string& text, std::size_t p, std::size_t end) {
    while (p < end && std::string_view(" ()\r\n\"{").find(text[p]) == std::string_view::npos) {
      if (text[p] == '[' || text[p] == '<') {
        const char close = text[p] == '[' ? ']' : '>';
        const std::size_t at = text.find_first_of(std::string{close, '\n'}, p);
        if (at == std::string::npos || at >= end || text[at] != close) return p;
        p = at;
      }
      ++p;
    }
    return p;
  }

  // The end of the value starting at `p` (a parenthesized list, a string, a
  // literal or an atom), or npos when it does not end within its answer.
  static std::size_t fetchValueEnd(const std::string& text, std::size_t p, std::size_t end) {
    if (p >= end) return std::string::npos;
    const char c = text[p];
    if (c == '"' || c == '{') {
      const std::size_t next = c == '"' ? quotedEnd(text, p, end) : literalEnd(text, p, end);
      return next == p + 1 ? std::string::npos : next;
    }
    if (c != '(') {
      std::size_t q = p;
      while (q < end && std::string_view(" ()\r\n").find(text[q]) == std::string_view::npos) ++q;
      return q == p ? std::string::npos : q;
    }
    std::size_t depth = 0;
    while (p < end) {
      const char d = text[p];
      if (d == '"') {
        p = quotedEnd(text, p, end);
        continue;
      }
      if (d == '{') {
        p = literalEnd(text, p, end);
        continue;
      }
      if (d == '\r' || d == '\n') return std::string::npos;
      ++p;
      if (d == '(') ++depth;
      if (d == ')' && --depth == 0) return p;
    }
    return std::string::npos;
  }

  // Flags are atoms ("\\Seen", "$Work").  The parser also takes a quoted
  // string or a literal as a flag but frees it as a plain allocation, which
  // leaves a stale entry in its table of strings: the memory leaks, and a
  // later string at the same address is mistaken for the stale one.  Such
  // elements are dropped from every "FLAGS (...)" list of the answer
  // text[0, end); strings and literals elsewhere are stepped over whole, so
  // a subject reading "FLAGS (" stays as it is.  Answers the answer's new end.
  static std::size_t dropStringFlags(std::string& text, std::size_t end) {
    std::size_t at = 0;
    while (at < end) {
      const char c = text[at];
      if (c == '"') {
        at = quotedEnd(text, at, end);
      } else if (c == '{') {
        at = literalEnd(text, at, end);
      } else if (const std::size_t open = flagListOpen(text, at, end); open != std::string::npos) {
        end = keepAtomFlags(text, open, end);
        at = open + 1;
      } else {
        ++at;
      }
    }
    return end;
  }

  // Past the quoted string starting at `at`, or at + 1 when it is not closed
  // on its line (the parser does not take it as a string either).
  static std::size_t quotedEnd(const std::string& text, std::size_t at, std::size_t end) {
    for (std::size_t p = at + 1; p < end; ++p) {
      const char c = text[p];
      if (c == '\r' || c == '\n') break;
      if (c == '"') return p + 1;
      if (c == '\\' && p + 1 < end && text[p + 1] != '\r' && text[p + 1] != '\n') ++p;
    }
    return at + 1;
  }

  // Past the literal ("{n}", line end, n bytes) starting at `at`, or at + 1
  // when `at` starts none.
  static std::size_t literalEnd(const std::string& text, std::size_t at, std::size_t end) {
    std::size_t p = at + 1;
    std::size_t n = 0;
    const std::size_t digits = p;
    while (p < end && p - digits < 12 && text[p] >= '0' && text[p] <= '9')
      n = n * 10 + (text[p++] - '0');
    if (p == digits || p == end) return at + 1;
    if (text[p] == '+') ++p;
    if (p == end || text[p] != '}') return at + 1;
    ++p;
    if (p < end && text[p] == '\r') ++p;
    if (p == end || text[p] != '\n') return at + 1;
    ++p;
    return n < end - p ? p + n : end;
  }

  // Where the "(" of a flag list is when "FLAGS" starts at `at` as a word
  // followed by blanks and "(".
  static std::size_t flagListOpen(const std::string& text, std::size_t at, std::size_t end) {
    constexpr std::string_view kFlags = "FLAGS";
    if (at > 0 && text[at - 1] != ' ' && text[at - 1] != '(' && text[at - 1] != '[')
      return std::string::npos;
    if (end - at <= kFlags.size() ||
        !base::equalsIgnoreCaseAscii(std::string_view(text).substr(at, kFlags.size()), kFlags))
      return std::string::npos;
    std::size_t p = at + kFlags.size();
    if (text[p] != ' ') return std::string::npos;
    while (p < end && text[p] == ' ') ++p;
    return p < end && text[p] == '(' ? p : std::string::npos;
  }

  // Rewrites the flag list opening at `open` with its atoms only when it
  // holds a string or a literal; answers the answer's new end.
  static std::size_t keepAtomFlags(std::string& text, std::size_t open, std::size_t end) {
    std::string kept;
    bool dropped = false;
    std::size_t p = open + 1;
    bool closed = false;
    while (p < end) {
      const char c = text[p];
      if (c == ' ') {
        ++p;
        continue;
      }
      if (c == ')') {
        closed = true;
        break;
      }
      if (c == '\r' || c == '\n') break;
      std::size_t next = c == '"'   ? quotedEnd(text, p, end)
                         : c == '{' ? literalEnd(text, p, end)
                                    : p;
      const bool atom = c != '"' && c != '{';
      if (next == p + 1 || atom) {
        next = p + 1;
        while (next < end &&
               std::string_view(" )\r\n\"{").find(text[next]) == std::string_view::npos)
          ++next;
      }
      if (atom) {
        appendWord(kept, std::string_view(text).substr(p, next - p));
      } else {
        dropped = true;
      }
      p = next;
    }
    if (!dropped) return end;
    const std::size_t listEnd = closed ? p + 1 : p;
    kept.insert(0, 1, '(');
    if (closed) kept += ')';
    text.replace(open, listEnd - open, kept);
    return end - (listEnd - open) + kept.size();
  }

  // The response code of a status line ("* OK [...] text", "a1 NO [...]
  // text") is kept only when it is a name with at most one number
  // ("[UIDVALIDITY 17]", "[READ-WRITE]"), which is all the client reads;
  // codes with lists or strings (PERMANENTFLAGS, BADCHARSET, CAPABILITY,
  // unknown ones) are dropped up to their "]", or to the line's end when it
  // is missing, since the parser crashes or leaks on malformed ones.
  // Answers the line's new end.
  static std::size_t dropListCodes(std::string& text, std::size_t from, std::size_t end) {
    // A code dropped may have another right behind it, which then stands
    // where the parser reads a code.
    for (std::size_t before = std::string::npos; end != before;) {
      before = end;
      end = dropListCode(text, from, end);
    }
    return end;
  }

  static std::size_t dropListCode(std::string& text, std::size_t from, std::size_t end) {
    const std::size_t open = codeStart(std::string_view(text).substr(from, end - from));
    if (open == std::string_view::npos) return end;
    const std::size_t at = from + open;
    std::size_t lineEnd = end;
    while (lineEnd > at && text[lineEnd - 1] == '\r') --lineEnd;
    const std::size_t close = text.find(']', at);
    const bool closed = close != std::string::npos && close < lineEnd;
    if (closed && isPlainCode(std::string_view(text).substr(at + 1, close - at - 1))) return end;
    std::size_t cut = closed ? close + 1 : lineEnd;
    if (cut < lineEnd && text[cut] == ' ') ++cut;
    text.erase(at, cut - at);
    return end - (cut - at);
  }

  // Where the "[" of a status line's response code is: after a tag (or
  // "*") and OK, NO, BAD, BYE or PREAUTH, blanks between (the parser takes
  // several as one).
  static std::size_t codeStart(std::string_view line) {
    std::size_t at = 0;
    const auto skip = [&](bool blanks) {
      while (at < line.size() && (line[at] == ' ') == blanks) ++at;
    };
    skip(false);
    if (at == 0) return std::string_view::npos;
    skip(true);
    const std::size_t wordStart = at;
    skip(false);
    const std::string_view word = line.substr(wordStart, at - wordStart);
    skip(true);
    if (at >= line.size() || line[at] != '[') return std::string_view::npos;
    for (std::string_view status : {"OK", "NO", "BAD", "BYE", "PREAUTH"})
      if (base::equalsIgnoreCaseAscii(word, status)) return at;
    return std::string_view::npos;
  }

  static bool isByeGreeting(std::string_view line) {
    if (!line.starts_with('*')) return false;
    line.remove_prefix(1);
    while (line.starts_with(' ')) line.remove_prefix(1);
    return line.size() >= 3 && base::equalsIgnoreCaseAscii(line.substr(0, 3), "BYE") &&
           (line.size() == 3 || line[3] == ' ' || line[3] == '\r' || line[3] == '\n');
  }

  // "NAME" or "NAME 123": letters, digits and "-", then at most one number.
  static bool isPlainCode(std::string_view code) {
    const std::size_t blank = code.find(' ');
    const std::string_view name = code.substr(0, blank);
    if (name.empty()) return false;
    for (char c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    if (blank == std::string_view::npos) return true;
    const std::string_view number = code.substr(blank + 1);
    if (number.empty() || number.size() > 20) return false;
    for (char c : number)
      if (c < '0' || c > '9') return false;
    return true;
  }

  mailstream_low* inner_;
  std::string ready_;  // whole answers not yet read by the parser
  std::size_t readyAt_ = 0;
  std::string pending_;  // the answer being collected
  std::size_t scanned_ = 0;    // how far `pending_` has been looked through
  std::size_t lineStart_ = 0;  // where its current line (or line part) begins
  std::size_t literalLeft_ = 0;
  bool inLiteral_ = false;     // `literalLeft_` bytes of a literal come next
  bool literalsRead_ = false;  // the answer being collected may hold literals
  bool ended_ = false;
  bool failed_ = false;
  bool greeted_ = false;
};

ResponseGuard* guardOf(mailstream_low* s) { return static_cast<ResponseGuard*>(s->data); }
ssize_t guardRead(mailstream_low* s, void* buf, size_t count) { return guardOf(s)->read(buf, count); }
ssize_t guardWrite(mailstream_low* s, const void* buf, size_t count) {
  return mailstream_low_write(guardOf(s)->inner(), buf, count);
}
int guardClose(mailstream_low* s) { return mailstream_low_close(guardOf(s)->inner()); }
int guardFd(mailstream_low* s) { return mailstream_low_get_fd(guardOf(s)->inner()); }
void guardFree(mailstream_low* s) {
  delete guardOf(s);
  free(s);
}
void guardCancel(mailstream_low* s) { mailstream_low_cancel(guardOf(s)->inner()); }

mailstream_low_driver guardDriver = [] {
  mailstream_low_driver d{};
  d.mailstream_read = guardRead;
  d.mailstream_write = guardWrite;
  d.mailstream_close = guardClose;
  d.mailstream_get_fd = guardFd;
  d.mailstream_free = guardFree;
  d.mailstream_cancel = guardCancel;
  return d;
}();

struct Endpoint {
  std::string host;
  std::string port;
};

bool parseImapsUrl(const std::string& url, Endpoint& out) {
  static const std::regex re(R"(^imaps://([^/:\[\]]+|\[[^\]]+\])(?::(\d{1,5}))?/?$)", std::regex::icase);
  std::smatch m;
  if (!std::regex_match(url, m, re)) return false;
  out.host = m[1].str();
  if (out.host.front() == '[') out.host = out.host.substr(1, out.host.size() - 2);
  out.port = m[2].matched ? m[2].str() : "993";
  return true;
}

int connectWithTimeout(const Endpoint& ep, int timeoutSeconds) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(ep.host.c_str(), ep.port.c_str(), &hints, &list) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      rc = -1;
      if (poll(&p, 1, timeoutSeconds * 1000) == 1) {
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) rc = 0;
      }
    }
    if (rc != 0) {
      ::close(fd);
      fd = -1;
      continue;
    }
    fcntl(fd, F_SETFL, flags);
    // Every later read and write is bounded: a silent server fails the command.
    timeval tv{timeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }
  freeaddrinfo(list);
  return fd;
}

std::unique_ptr<TlsChannel> openTls(const Endpoint& ep, int timeoutSeconds, std::string& reason) {
  auto t = std::make_unique<TlsChannel>();
  t->fd = connectWithTimeout(ep, timeoutSeconds);
  if (t->fd < 0) {
    reason = kConnectFailed;
    return nullptr;
  }
  t->ctx = SSL_CTX_new(TLS_client_method());
  if (!t->ctx) {
    reason = kConnectFailed;
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(t->ctx, TLS1_2_VERSION);
  SSL_CTX_set_default_verify_paths(t->ctx);
  if (const char* ca = std::getenv("DAYBOOK_CA_FILE"); ca && *ca)
    SSL_CTX_load_verify_locations(t->ctx, ca, nullptr);
  SSL_CTX_set_verify(t->ctx, SSL_VERIFY_PEER, nullptr);
  t->ssl = SSL_new(t->ctx);
  SSL_set_fd(t->ssl, t->fd);
  SSL_set_tlsext_host_name(t->ssl, ep.host.c_str());
  SSL_set1_host(t->ssl, ep.host.c_str());
  ERR_clear_error();
  if (SSL_connect(t->ssl) != 1 || SSL_get_verify_result(t->ssl) != X509_V_OK) {
    reason = SSL_get_verify_result(t->ssl) != X509_V_OK
                 ? "메일 서버의 인증서를 신뢰할 수 없습니다."
                 : kConnectFailed;
    return nullptr;
  }
  return t;
}

// ---------------------------------------------------------------- session

struct Session {
  mailimap* imap = nullptr;
  ~Session() {
    if (imap) {
      if (imap->imap_state != MAILIMAP_STATE_DISCONNECTED) mailimap_logout(imap);
      mailimap_free(imap);
    }
  }
};

bool isStreamError(int rc) {
  return rc == MAILIMAP_ERROR_STREAM || rc == MAILIMAP_ERROR_PARSE || rc == MAILIMAP_ERROR_CONNECTION_REFUSED ||
         rc == MAILIMAP_ERROR_MEMORY || rc == MAILIMAP_ERROR_FATAL;
}

ImapOutcome failed(const std::string& reason) { return {ImapStatus::Failed, reason}; }

ImapOutcome openSession(const ImapAccount& account, Session& session) {
  Endpoint ep;
  if (!parseImapsUrl(account.url, ep)) return failed("메일 서버 주소가 올바르지 않습니다: " + account.url);
  std::string reason;
  auto channel = openTls(ep, account.timeoutSeconds, reason);
  if (!channel) return failed(reason);
  mailstream_low* tls = mailstream_low_new(channel.get(), &tlsDriver);
  if (!tls) return failed(kConnectFailed);
  channel.release();
  mailstream_low* low = guardedStream(tls);
  if (!low) return failed(kConnectFailed);
  mailstream* stream = mailstream_new(low, 8192);
  if (!stream) {
    mailstream_low_free(low);
    return failed(kConnectFailed);
  }
  session.imap = mailimap_new(0, nullptr);
  mailimap_set_timeout(session.imap, account.timeoutSeconds);
  int rc = mailimap_connect(session.imap, stream);
  if (rc != MAILIMAP_NO_ERROR_NON_AUTHENTICATED && rc != MAILIMAP_NO_ERROR_AUTHENTICATED)
    return failed(kConnectFailed);

  if (!account.accessToken.empty()) {
    rc = mailimap_oauth2_authenticate(session.imap, account.user.c_str(), account.accessToken.c_str());
    if (rc == MAILIMAP_NO_ERROR) return {ImapStatus::Ok, {}};
    if (isStreamError(rc) && rc != MAILIMAP_ERROR_PARSE) return failed(kConnectFailed);
    // A refused token is the answer: no password is sent after it.
    return {ImapStatus::AuthRefused, kLoginRefused};
  }
  if (account.password.empty()) return {ImapStatus::AuthRefused, kLoginRefused};
  rc = mailimap_login(session.imap, account.user.c_str(), account.password.c_str());
  if (rc == MAILIMAP_NO_ERROR) return {ImapStatus::Ok, {}};
  if (isStreamError(rc)) return failed(kConnectFailed);
  return {ImapStatus::AuthRefused, kLoginRefused};
}

std::string addressOf(const mailimap_address* a) {
  std::string s = a->ad_mailbox_name ? a->ad_mailbox_name : "";
  if (a->ad_host_name) s += std::string("@") + a->ad_host_name;
  return s;
}

ImapMessage messageOf(mailimap_msg_att* att) {
  ImapMessage m;
  for (clistiter* it = clist_begin(att->att_list); it; it = clist_next(it)) {
    auto* item = static_cast<mailimap_msg_att_item*>(clist_content(it));
    if (item->att_type == MAILIMAP_MSG_ATT_ITEM_DYNAMIC) {
      if (!item->att_data.att_dyn->att_list) continue;
      for (clistiter* f = clist_begin(item->att_data.att_dyn->att_list); f; f = clist_next(f)) {
        auto* flag = static_cast<mailimap_flag_fetch*>(clist_content(f));
        if (flag->fl_type == MAILIMAP_FLAG_FETCH_OTHER && flag->fl_flag &&
            flag->fl_flag->fl_type == MAILIMAP_FLAG_SEEN)
          m.seen = true;
      }
      continue;
    }
    auto* st = item->att_data.att_static;
    if (st->att_type == MAILIMAP_MSG_ATT_UID) {
      m.uid = st->att_data.att_uid;
    } else if (st->att_type == MAILIMAP_MSG_ATT_ENVELOPE && st->att_data.att_env) {
      mailimap_envelope* env = st->att_data.att_env;
      if (env->env_subject) m.subject = base::trim(decodeHeaderText(env->env_subject));
      if (env->env_date) m.date = parseMailDate(env->env_date);
      if (env->env_from && env->env_from->frm_list && clist_begin(env->env_from->frm_list)) {
        auto* from = static_cast<mailimap_address*>(clist_content(clist_begin(env->env_from->frm_list)));
        m.senderAddress = addressOf(from);
        if (from->ad_personal_name) m.senderName = base::trim(decodeHeaderText(from->ad_personal_name));
      }
    }
  }
  return m;
}

ImapOutcome selectInbox(mailimap* imap, std::uint32_t& uidValidity) {
  const int rc = mailimap_select(imap, "INBOX");
  if (rc != MAILIMAP_NO_ERROR) return failed(kReadFailed);
  uidValidity = imap->imap_selection_info ? imap->imap_selection_info->sel_uidvalidity : 0;
  return {ImapStatus::Ok, {}};
}

bool hasTrashUse(mailimap_mailbox_list* box) {
  if (!box->mb_flag || !box->mb_flag->mbf_oflags) return false;
  for (clistiter* it = clist_begin(box->mb_flag->mbf_oflags); it; it = clist_next(it)) {
    auto* f = static_cast<mailimap_mbx_list_oflag*>(clist_content(it));
    if (f->of_type == MAILIMAP_MBX_LIST_OFLAG_FLAG_EXT && f->of_flag_ext &&
        base::equalsIgnoreCaseAscii(f->of_flag_ext, "Trash"))
      return true;
  }
  return false;
}

// The mailbox with the \Trash special use, in the server's (modified UTF-7) name.
std::string findTrashMailbox(Session& session) {
  clist* list = nullptr;
  if (mailimap_list(session.imap, "", "*", &list) != MAILIMAP_NO_ERROR || !list) return {};
  std::string name;
  for (clistiter* it = clist_begin(list); it && name.empty(); it = clist_next(it)) {
    auto* box = static_cast<mailimap_mailbox_list*>(clist_content(it));
    if (box->mb_name && hasTrashUse(box)) name = box->mb_name;
  }
  mailimap_list_result_free(list);
  return name;
}

// The length of the charset at `at` that is read as CP949, with its
// optional "*language" part, up to the "?" that ends it; 0 for any other.
std::size_t cp949CharsetLength(std::string_view text, std::size_t at) {
  static constexpr std::string_view kNames[] = {"ks_c_5601-1987", "euc-kr", "euckr"};
  for (std::string_view name : kNames) {
    if (text.size() - at < name.size() || !base::equalsIgnoreCaseAscii(text.substr(at, name.size()), name))
      continue;
    std::size_t end = at + name.size();
    if (end < text.size() && text[end] == '*') end = text.find('?', end);
    if (end < text.size() && text[end] == '?') return end - at;
  }
  return 0;
}

// glibc's iconv lacks the name ks_c_5601-1987; EUC-KR mail often carries
// CP949's extra syllables, so both are read as CP949.  A plain scan: headers
// are server text of any length.
std::string normaliseCharsets(std::string_view raw) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t start = raw.find("=?"); start != std::string_view::npos; start = raw.find("=?", pos)) {
    const std::size_t length = cp949CharsetLength(raw, start + 2);
    if (length == 0) {
      out.append(raw.substr(pos, start + 2 - pos));
      pos = start + 2;
      continue;
    }
    out.append(raw.substr(pos, start - pos));
    out += "=?CP949?";
    pos = start + 2 + length + 1;
  }
  out.append(raw.substr(pos));
  return out;
}

}  // namespace

std::string defaultImapUrl() {
  const char* url = std::getenv("DAYBOOK_IMAP_URL");
  return url && *url ? url : "imaps://imap.gmail.com:993";
}

mailstream_low* guardedStream(mailstream_low* inner) {
  auto guard = std::make_unique<ResponseGuard>(inner);
  mailstream_low* low = mailstream_low_new(guard.get(), &guardDriver);
  if (low) guard.release();
  return low;
}

std::string decodeHeaderText(const std::string& raw) {
  const std::string text = normaliseCharsets(raw);
  size_t index = 0;
  char* decoded = nullptr;
  if (mailmime_encoded_phrase_parse("utf-8", text.c_str(), text.size(), &index, "utf-8", &decoded) !=
          MAILIMF_NO_ERROR ||
      !decoded)
    return raw;
  std::string out = decoded;
  free(decoded);
  return base::isValidUtf8(out) ? out : raw;
}

base::DateTime parseMailDate(const std::string& raw) {
  size_t index = 0;
  mailimf_date_time* dt = nullptr;
  if (mailimf_date_time_parse(raw.c_str(), raw.size(), &index, &dt) != MAILIMF_NO_ERROR || !dt) return 0;
  std::tm tm{};
  tm.tm_year = dt->dt_year - 1900;
  tm.tm_mon = dt->dt_month - 1;
  tm.tm_mday = dt->dt_day;
  tm.tm_hour = dt->dt_hour;
  tm.tm_min = dt->dt_min;
  tm.tm_sec = dt->dt_sec;
  const int zone = dt->dt_zone;  // +0900 is 900
  mailimf_date_time_free(dt);
  const int sign = zone < 0 ? -1 : 1;
  const long offset = sign * ((std::abs(zone) / 100) * 3600L + (std::abs(zone) % 100) * 60L);
  const time_t utc = timegm(&tm) - offset;
  std::tm local{};
  if (!localtime_r(&utc, &local)) return 0;
  auto value = base::tryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                       local.tm_min, local.tm_sec);
  return value ? *value : 0;
}

std::vector<ImapMessage> messagesOfFetch(clist* fetched) {
  std::vector<ImapMessage> messages;
  for (clistiter* it = clist_begin(fetched); it; it = clist_next(it)) {
    ImapMessage m = messageOf(static_cast<mailimap_msg_att*>(clist_content(it)));
    if (m.uid != 0) messages.push_back(std::move(m));
  }
  return messages;
}

ImapOutcome readInbox(mailimap* imap, InboxSnapshot& out) {
  InboxSnapshot snapshot;
  if (ImapOutcome s = selectInbox(imap, snapshot.uidValidity); !s.ok()) return s;
  if (imap->imap_selection_info && imap->imap_selection_info->sel_has_exists &&
      imap->imap_selection_info->sel_exists == 0) {
    out = std::move(snapshot);
    return {ImapStatus::Ok, {}};
  }
  mailimap_fetch_type* type = mailimap_fetch_type_new_fetch_att_list_empty();
  mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_uid());
  mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_flags());
  mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_envelope());
  mailimap_set* all = mailimap_set_new_interval(1, 0);
  clist* result = nullptr;
  const int rc = mailimap_uid_fetch(imap, all, type, &result);
  mailimap_set_free(all);
  mailimap_fetch_type_free(type);
  if (rc != MAILIMAP_NO_ERROR) return failed(kReadFailed);
  snapshot.messages = messagesOfFetch(result);
  mailimap_fetch_list_free(result);
  out = std::move(snapshot);
  return {ImapStatus::Ok, {}};
}

ImapOutcome fetchInbox(const ImapAccount& account, InboxSnapshot& out) {
  Session session;
  ImapOutcome opened = openSession(account, session);
  if (!opened.ok()) return opened;
  return readInbox(session.imap, out);
}

static bool hasUidPlus(Session& session) {
  if (!session.imap->imap_connection_info || !session.imap->imap_connection_info->imap_capability) {
    mailimap_capability_data* caps = nullptr;
    if (mailimap_capability(session.imap, &caps) != MAILIMAP_NO_ERROR) return false;
    mailimap_capability_data_free(caps);
  }
  return mailimap_has_uidplus(session.imap) != 0;
}

ImapOutcome moveToTrash(const ImapAccount& account, std::uint32_t uidValidity,
                        const std::vector<std::uint32_t>& uids) {
  if (uids.empty()) return {ImapStatus::Ok, {}};
  Session session;
  ImapOutcome opened = openSession(account, session);
  if (!opened.ok()) return opened;
  const std::string trash = findTrashMailbox(session);
  if (trash.empty()) return failed("휴지통 메일함을 찾을 수 없습니다.");
  std::uint32_t current = 0;
  if (ImapOutcome s = selectInbox(session.imap, current); !s.ok()) return s;
  if (current != uidValidity) return failed("받은 편지함이 바뀌었습니다. 메일을 다시 확인해 주세요.");

  mailimap_set* set = mailimap_set_new_empty();
  for (std::uint32_t uid : uids) mailimap_set_add_single(set, uid);
  int rc = mailimap_uid_copy(session.imap, set, trash.c_str());
  if (rc == MAILIMAP_NO_ERROR) {
    mailimap_flag_list* flags = mailimap_flag_list_new_empty();
    mailimap_flag_list_add(flags, mailimap_flag_new_deleted());
    mailimap_store_att_flags* store = mailimap_store_att_flags_new_add_flags_silent(flags);
    rc = mailimap_uid_store(session.imap, set, store);
    mailimap_store_att_flags_free(store);
    // UID EXPUNGE removes only these messages; a plain EXPUNGE would also
    // remove any other message flagged \Deleted elsewhere.  Servers without
    // UIDPLUS have only the plain one.
    if (rc == MAILIMAP_NO_ERROR)
      rc = hasUidPlus(session) ? mailimap_uid_expunge(session.imap, set) : mailimap_expunge(session.imap);
  }
  mailimap_set_free(set);
  if (rc != MAILIMAP_NO_ERROR) return failed("메일을 휴지통으로 옮기지 못했습니다.");
  return {ImapStatus::Ok, {}};
}

}  // namespace mail
