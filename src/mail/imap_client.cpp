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

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <regex>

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
  mailstream_low* low = mailstream_low_new(channel.get(), &tlsDriver);
  if (!low) return failed(kConnectFailed);
  channel.release();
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
    if (account.password.empty()) return {ImapStatus::AuthRefused, kLoginRefused};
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

ImapOutcome selectInbox(Session& session, std::uint32_t& uidValidity) {
  const int rc = mailimap_select(session.imap, "INBOX");
  if (rc != MAILIMAP_NO_ERROR) return failed(kReadFailed);
  uidValidity = session.imap->imap_selection_info ? session.imap->imap_selection_info->sel_uidvalidity : 0;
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

std::string normaliseCharsets(std::string raw) {
  // glibc's iconv lacks the name ks_c_5601-1987; EUC-KR mail often carries
  // CP949's extra syllables, so both are read as CP949.
  static const std::regex re(R"(=\?(ks_c_5601-1987|euc-kr|euckr)(\*[^?]*)?\?)", std::regex::icase);
  return std::regex_replace(raw, re, "=?CP949?");
}

}  // namespace

std::string defaultImapUrl() {
  const char* url = std::getenv("DAYBOOK_IMAP_URL");
  return url && *url ? url : "imaps://imap.gmail.com:993";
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

ImapOutcome fetchInbox(const ImapAccount& account, InboxSnapshot& out) {
  Session session;
  ImapOutcome opened = openSession(account, session);
  if (!opened.ok()) return opened;
  InboxSnapshot snapshot;
  if (ImapOutcome s = selectInbox(session, snapshot.uidValidity); !s.ok()) return s;
  if (session.imap->imap_selection_info && session.imap->imap_selection_info->sel_has_exists &&
      session.imap->imap_selection_info->sel_exists == 0) {
    out = std::move(snapshot);
    return {ImapStatus::Ok, {}};
  }
  mailimap_fetch_type* type = mailimap_fetch_type_new_fetch_att_list_empty();
  mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_uid());
  mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_flags());
  mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_envelope());
  mailimap_set* all = mailimap_set_new_interval(1, 0);
  clist* result = nullptr;
  const int rc = mailimap_uid_fetch(session.imap, all, type, &result);
  mailimap_set_free(all);
  mailimap_fetch_type_free(type);
  if (rc != MAILIMAP_NO_ERROR) return failed(kReadFailed);
  for (clistiter* it = clist_begin(result); it; it = clist_next(it)) {
    ImapMessage m = messageOf(static_cast<mailimap_msg_att*>(clist_content(it)));
    if (m.uid != 0) snapshot.messages.push_back(std::move(m));
  }
  mailimap_fetch_list_free(result);
  out = std::move(snapshot);
  return {ImapStatus::Ok, {}};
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
  if (ImapOutcome s = selectInbox(session, current); !s.ok()) return s;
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
