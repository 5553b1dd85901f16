#include "metadata/icecast_metadata.h"

#include <utility>

#include "core/query_value.h"
#include "core/text_decode.h"
#include "core/url_credentials.h"

namespace bf {

namespace {

bool ContainsFolded(std::string_view text, std::string_view lowerPart) {
    std::string lower(text);
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower.find(lowerPart) != std::string::npos;
}

}  // namespace

ParsedMount ParseIcecastMetadataUrl(std::string_view url) {
    const size_t schemeEnd = url.find("://");
    const std::string_view scheme = url.substr(0, schemeEnd);
    if (schemeEnd == std::string_view::npos || (scheme != "http" && scheme != "https"))
        return {std::nullopt, "is not http:// or https://USER:PASSWORD@HOST:PORT/MOUNT"};
    const std::string_view rest = url.substr(schemeEnd + 3);
    const size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const size_t at = authority.rfind('@');
    if (at == std::string_view::npos || authority.substr(0, at).find(':') == std::string_view::npos)
        return {std::nullopt,
                "has no USER:PASSWORD@ (Icecast takes titles only from its admin or source user)"};
    const std::string_view hostPort = authority.substr(at + 1);
    if (hostPort.empty() || hostPort.starts_with(':')) return {std::nullopt, "has no host"};
    const std::string_view mount = slash == std::string_view::npos ? "" : rest.substr(slash);
    if (mount.size() < 2 || mount.find_first_of("?# ") != std::string_view::npos)
        return {std::nullopt, "has no /MOUNT"};
    IcecastMount m;
    m.server = std::string(url.substr(0, schemeEnd + 3)) + std::string(authority);
    m.mount = std::string(mount);
    m.shown = std::string(scheme) + "://" + std::string(hostPort) + m.mount;
    return {m, {}};
}

IcecastMetadataPush::IcecastMetadataPush(const Clock& clock, HttpClient& http,
                                         TitleOutputsRecord::Icecast& record, Say say)
    : clock_(clock), http_(http), record_(record), say_(std::move(say)) {
    http_.setTimeoutMs(kTimeoutMs);
}

void IcecastMetadataPush::configure(const std::optional<IcecastMount>& mount) {
    if (mount == mount_) return;
    http_.cancel();
    waiting_.reset();
    mount_ = mount;
    record_.on = mount.has_value();
    record_.mount = mount ? mount->shown : "";
    record_.failing.clear();
    record_.refused = false;
    if (mount_ && !text_.empty()) send(text_);
}

void IcecastMetadataPush::setText(std::string_view line) {
    if (line == text_) return;
    text_ = std::string(line);
    if (!mount_ || text_.empty()) return;
    if (http_.busy())
        waiting_ = text_;
    else
        send(text_);
}

void IcecastMetadataPush::send(const std::string& text) {
    const std::string url = mount_->server + "/admin/metadata?mount=" + QueryValue(mount_->mount) +
                            "&mode=updinfo&song=" + QueryValue(ToUtf8(text)) + "&charset=UTF-8";
    http_.get(url, [this, text](const HttpResult& reply) { answered(text, reply); });
}

void IcecastMetadataPush::answered(const std::string& text, const HttpResult& reply) {
    IcecastUpdateResult result = IcecastUpdateResult::Failed;
    if (!reply.ok()) {
        sayFailing(reply.errorText.empty() ? "error " + std::to_string(reply.error) : reply.errorText);
    } else if (reply.statusError()) {
        sayFailing("HTTP " + std::to_string(reply.status));
    } else if (ContainsFolded(reply.body, "will not accept url updates")) {
        result = IcecastUpdateResult::Refused;
        if (!record_.refused)
            say_("  SYS - ICECAST MOUNT " + mount_->mount +
                     " TAKES NO TITLES: AN OGG OR OPUS MOUNT CARRIES THEM IN ITS STREAM",
                 LogPriority::Warning);
        record_.refused = true;
    } else if (!ContainsFolded(reply.body, "<return>1</return>")) {
        sayFailing("the server did not take the title");
    } else {
        result = IcecastUpdateResult::Ok;
        record_.lastTitle = text;
        record_.updatedAt = clock_.now();
        record_.refused = false;
    }
    if (result != IcecastUpdateResult::Failed && !record_.failing.empty()) {
        say_("  SYS - ICECAST METADATA ANSWERS AGAIN", LogPriority::Notice);
        record_.failing.clear();
    }
    ++record_.updates[static_cast<size_t>(result)];
    if (waiting_) {
        const std::string next = *std::exchange(waiting_, std::nullopt);
        send(next);
    }
}

void IcecastMetadataPush::sayFailing(const std::string& reason) {
    const std::string why = WithoutCredentials(reason);
    if (record_.failing.empty())
        say_("  SYS - ICECAST METADATA FAILING: " + std::string(CutAtCharacter(why, 80)),
             LogPriority::Warning);
    record_.failing = why;
}

}  // namespace bf
