// The news with the audio network allowances, and the web rankings list.
//
// The news record puts the four allowances first and the news text last: the client finds a key
// by its first occurrence anywhere in the record, so a news text holding "1:" must come after the
// allowance keys. Rankings: one record per entry of this season's board, best first, with r (the
// rank), g (whole gems mined this season), n (the URL-encoded display name) and p (the ENJ prize
// the entry would win now, rounded to a whole number).

#include <cmath>

#include "devserver/realtime/Messages.h"
#include "devserver/storage/ServerSettings.h"
#include "devserver/web/KeyedReply.h"
#include "devserver/web/Script.h"

namespace devserver::web {
namespace {

std::string news_reply(std::string_view news, const std::array<int, 4>& allowances) {
    return KeyedRecord{}
        .add("1", allowances[0])
        .add("2", allowances[1])
        .add("3", allowances[2])
        .add("4", allowances[3])
        .add("response", news)
        .text();
}

// referral_string is read by nothing: the client always sends it empty.
Reply news(WebContext& context, const ScriptRequest&) {
    const storage::ServerSettings settings(context.db);
    return {news_reply(settings.news(), settings.network_allowances())};
}

Reply rankings(WebContext& context, const ScriptRequest&) {
    Reply reply;
    reply.shared_body = context.rankings.get();
    return reply;
}

}  // namespace

std::string rankings_list(const std::vector<realtime::Standing>& board) {
    std::vector<KeyedRecord> records;
    records.reserve(board.size());
    for (const auto& entry : board) {
        records.push_back(KeyedRecord{}
                              .add("r", std::int64_t{entry.place})
                              .add("g", entry.score)
                              .add("n", realtime::url_encode(entry.display_name))
                              .add("p", static_cast<std::int64_t>(std::llround(entry.prize))));
    }
    return join_records(records);
}

std::vector<Script> news_rankings_scripts() {
    return {
        {"zelto_news.php", Method::Post, news,
         [](const Form&) {
             return Reply{news_reply("", {0, 0, 0, 0})};
         }},
        // An empty list when the board cannot be read: the client shows an empty list for it.
        {"zelra_rankings.php", Method::Get, rankings, [](const Form&) { return Reply{""}; }},
    };
}

}  // namespace devserver::web
