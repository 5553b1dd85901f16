"""Debian's icecast2 on 127.0.0.1 from a private configuration (icecast.xml beside this file), fed by ffmpeg tone
streams."""

import base64
import html
import json
import os
import signal
import tempfile
import urllib.parse
import urllib.request
from pathlib import Path

from .local import free_port, port_answers, wait_for
from .processes import end, spawn

SOURCE_PASSWORD = "rigsource"
ADMIN_PASSWORD = "rigadmin"
# As root, icecast2 refuses to start without a user to change to.
CHANGE_OWNER = "<changeowner><user>icecast2</user><group>icecast</group></changeowner>"


# Encoder, muxer and content type of each codec a feed can send; Ogg streams carry their title in the stream.
CODECS = {"mp3": (["-c:a", "libmp3lame", "-b:a", "128k"], "mp3", "audio/mpeg"),
          "aac": (["-c:a", "aac", "-b:a", "96k"], "adts", "audio/aac"),
          "vorbis": (["-c:a", "libvorbis", "-b:a", "96k"], "ogg", "application/ogg"),
          "opus": (["-c:a", "libopus", "-b:a", "64k", "-ar", "48000"], "ogg", "audio/ogg"),
          "flac": (["-c:a", "flac", "-compression_level", "0"], "ogg", "audio/ogg")}


class Feed:
    """One ffmpeg tone stream sent to a mount; the header fields are those the player prints (Ice-Bitrate too, which
    ffmpeg's -ice_* options leave out)."""

    def __init__(self, server, mount, frequency=440, name="Rig Stream", genre="Tone", url="http://example.org/rig",
                 codec="mp3", title=None):
        self.server, self.mount, self.proc = server, mount, None
        headers = f"Ice-Name: {name}\r\nIce-Genre: {genre}\r\nIce-URL: {url}\r\nIce-Public: 0\r\nIce-Bitrate: 128\r\n"
        encoder, muxer, content_type = CODECS[codec]
        self.command = [
            "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "warning", "-re", "-f", "lavfi",
            "-i", f"sine=frequency={frequency}:sample_rate=44100", "-ac", "2", *encoder,
            *(["-metadata", f"title={title}"] if title else []),
            "-f", muxer, "-content_type", content_type, "-method", "PUT", "-auth_type", "basic", "-chunked_post", "0",
            "-send_expect_100", "0", "-headers", headers,
            f"http://source:{SOURCE_PASSWORD}@127.0.0.1:{server.port}{mount}"]

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def start(self, wait=True):
        if not self.running():
            self.proc = spawn(self.command, self.server.folder / f"feed{self.mount.replace('/', '_')}.log")
        if wait:
            self.wait_live()
        return self

    def wait_live(self):
        wait_for(lambda: self.server.mount_live(self.mount), 15.0, f"mount {self.mount} to go live")

    def pause(self, paused=True):
        """Stalls the feed (its connection stays, nothing comes) or lets it go on."""
        self.proc.send_signal(signal.SIGSTOP if paused else signal.SIGCONT)

    def stop(self, wait=True):
        if self.proc is not None:
            self.proc.send_signal(signal.SIGCONT)
            end(self.proc, signal.SIGTERM)
            self.proc = None
        if wait and self.server.running():
            wait_for(lambda: not self.server.mount_live(self.mount), 10.0, f"mount {self.mount} to go away")


class IcecastServer:
    def __init__(self):
        # A folder that the icecast2 user can read (mkdtemp gives 0700).
        self.folder = Path(tempfile.mkdtemp(prefix="rig-icecast-"))
        self.folder.chmod(0o755)
        self.port, self.proc, self.feeds = free_port(), None, {}
        self.config = self.folder / "icecast.xml"
        self.config.write_text((Path(__file__).parent / "icecast.xml").read_text().format(
            source_password=SOURCE_PASSWORD, admin_password=ADMIN_PASSWORD, port=self.port,
            folder=self.folder, changeowner=CHANGE_OWNER if os.geteuid() == 0 else ""))
        self.config.chmod(0o644)

    def url(self, mount):
        return f"http://127.0.0.1:{self.port}{mount}"

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def start(self):
        if not self.running():
            self.proc = spawn(["icecast2", "-c", str(self.config)], self.folder / "icecast.log")

            def up():
                assert self.proc.poll() is None, f"icecast2 ended; see {self.folder / 'icecast.log'}"
                return self._get("/status-json.xsl") is not None

            wait_for(up, 10.0, f"icecast on port {self.port} to answer")
        return self

    def stop(self):
        # ffmpeg ends on a broken connection; the feeds are stopped to be sure.
        for feed in self.feeds.values():
            feed.stop(wait=False)
        if self.proc is not None:
            end(self.proc, signal.SIGTERM)
            self.proc = None
        wait_for(lambda: not port_answers(self.port), 5.0, f"port {self.port} to close")

    def restart(self):
        self.stop()
        self.start()
        self.add_feeds({})
        return self

    def _get(self, path):
        request = urllib.request.Request(self.url(path))
        token = base64.b64encode(f"admin:{ADMIN_PASSWORD}".encode()).decode()
        request.add_header("Authorization", f"Basic {token}")
        try:
            with urllib.request.urlopen(request, timeout=3.0) as reply:
                return reply.read()
        except OSError:
            return None

    def title(self, mount):
        """The mount's title as status-json.xsl tells it (which writes letters beyond Latin-1 as "&#8211;"); None
        without one."""
        sources = json.loads(self._get("/status-json.xsl"))["icestats"].get("source", [])
        return next((html.unescape(s.get("title", "")) for s in (sources if isinstance(sources, list) else [sources])
                     if s.get("listenurl", "").endswith(mount)), None)

    def mount_live(self, mount):
        return f'mount="{mount}"'.encode() in (self._get("/admin/listmounts") or b"")

    def add_feed(self, mount, wait=True, **options):
        self.feeds[mount] = Feed(self, mount, **options)
        return self.feeds[mount].start(wait=wait)

    def add_feeds(self, specs):
        """Adds the feeds {mount: Feed options}, starts them and the stopped ones, and waits until all are live."""
        for mount, options in specs.items():
            self.feeds[mount] = Feed(self, mount, **options)
        for feed in self.feeds.values():
            feed.start(wait=False)
        for feed in self.feeds.values():
            feed.wait_live()
        return list(self.feeds.values())

    def set_title(self, mount, title):
        """Sets a mount's now-playing title (in UTF-8)."""
        query = urllib.parse.urlencode({"mount": mount, "mode": "updinfo", "song": title},
                                       safe="/", quote_via=urllib.parse.quote)
        body = self._get(f"/admin/metadata?{query}")
        assert body is not None and b"<return>1</return>" in body, f"title of {mount}: {body!r}"
