/*
 * Issues bearer tokens and finds the user behind one. The store holds only a hash, so CheckToken
 * hashes what it is given and searches for that; both functions must hash the same way.
 */
#include "cls_SvcTokens.h"

#include "cls_SvcCrypto.h"

namespace SvcTokens {

std::string IssueToken(TSvcDatabase& db, int64_t userId, int64_t sessionId, int64_t now,
                       int64_t lifetime) {
  const std::string token = SvcCrypto::NewToken();
  db.Prepare(
        "INSERT INTO api_tokens (token_hash, session_id, user_id, issued_at, expires_at) "
        "VALUES (?, ?, ?, ?, ?)")
      .BindAll(SvcCrypto::Sha256Hex(token), sessionId, userId, now, now + lifetime)
      .Run();
  return token;
}

std::optional<TSvcIdentity> CheckToken(TSvcDatabase& db, std::string_view token, int64_t now) {
  // Anything but 64 lowercase hex digits is refused before a hash or a query is spent on it, so
  // issued tokens must keep that form.
  if (token.size() != 64) return std::nullopt;
  for (char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  auto st = db.Prepare(
      "SELECT t.user_id, t.session_id, u.email, u.roles, u.tembra_user "
      "FROM api_tokens t JOIN users u ON u.user_id = t.user_id "
      "WHERE t.token_hash = ? AND t.expires_at > ?");
  // The expiry test is strict: a token issued at 1000 for 60 seconds passes at 1059 and fails at
  // 1060.
  st.BindAll(SvcCrypto::Sha256Hex(token), now);
  if (!st.Step()) return std::nullopt;
  TSvcIdentity who;
  who.UserId = st.Int(0);
  who.SessionId = st.Int(1);
  who.EMail = st.Text(2);
  who.Roles = st.Text(3);
  who.TembraUser = st.Int(4) != 0;
  return who;
}

}  // namespace SvcTokens
