#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/title_outputs_record.h"
#include "metadata/rds_feed.h"
#include "platform/http_client.h"

namespace bf {

// IcecastMetadataURL read: http:// or https://USER:PASSWORD@HOST:PORT/MOUNT.
struct IcecastMount {
    std::string server;  // "http://USER:PASSWORD@HOST:PORT", for the requests only
    std::string mount;   // "/MOUNT"
    std::string shown;   // "http://HOST:PORT/MOUNT": no user, no password
    bool operator==(const IcecastMount&) const = default;
};
struct ParsedMount {
    std::optional<IcecastMount> mount;
    std::string problem;
};
ParsedMount ParseIcecastMetadataUrl(std::string_view url);

// The station's own Icecast mount hears each new line of metadata.txt
// (/admin/metadata, mode=updinfo, in UTF-8, with basic authentication). One
// request at a time: a line that comes while one is under way waits, and
// only the latest waits. Failures are said once and their end once; a mount
// that takes no titles over HTTP (Ogg, Opus) once. The password stays in the
// requests: no log line, record or status shows it.
class IcecastMetadataPush {
public:
    // An update gives up after this long.
    static constexpr int kTimeoutMs = 5000;

    IcecastMetadataPush(const Clock& clock, HttpClient& http, TitleOutputsRecord::Icecast& record, Say say);

    // Starts, stops or retargets the updates; a new mount gets the current
    // line at once.
    void configure(const std::optional<IcecastMount>& mount);
    bool on() const { return mount_.has_value(); }
    void setText(std::string_view line);

private:
    void send(const std::string& text);
    void answered(const std::string& text, const HttpResult& reply);
    void sayFailing(const std::string& why);

    const Clock& clock_;
    HttpClient& http_;
    TitleOutputsRecord::Icecast& record_;
    Say say_;
    std::optional<IcecastMount> mount_;
    std::string text_;
    std::optional<std::string> waiting_;
};

}  // namespace bf
