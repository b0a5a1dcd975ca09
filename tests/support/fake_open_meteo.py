#!/usr/bin/env python3
"""A stand-in for Open-Meteo on loopback, for tests that run the real site against it.

Every place asked for is found (in 北京市, so that the site takes it for a Beijing city), and every
forecast is the same five days from China's today: clear days, cloudy nights, 21/9 °C. Each
request's path is appended to REQUESTS. The port it listens on is written to PORT_FILE once it
listens (written whole: a reader never sees half of it).

Usage: fake_open_meteo.py PORT_FILE REQUESTS
"""
import datetime
import http.server
import json
import os
import sys
import urllib.parse

port_file, requests = sys.argv[1], sys.argv[2]


def forecast():
    today = (datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(hours=8)).date()
    days = [today + datetime.timedelta(days=n) for n in range(5)]
    hours = [f"{d.isoformat()}T{h:02d}:00" for d in days for h in range(24)]
    codes = [0 if 8 <= h < 20 else 3 for _ in days for h in range(24)]
    return {
        "latitude": 40.25, "longitude": 116.25, "utc_offset_seconds": 28800,
        "timezone": "Asia/Shanghai", "timezone_abbreviation": "CST",
        "hourly_units": {"time": "iso8601", "weather_code": "wmo code"},
        "hourly": {"time": hours, "weather_code": codes},
        "daily_units": {"time": "iso8601", "weather_code": "wmo code"},
        "daily": {
            "time": [d.isoformat() for d in days],
            "weather_code": [3] * 5,
            "temperature_2m_max": [21.0] * 5,
            "temperature_2m_min": [9.0] * 5,
            "precipitation_sum": [0.0] * 5,
            "wind_speed_10m_max": [10.0] * 5,
            "wind_direction_10m_dominant": [90.0] * 5,
        },
    }


class Answer(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(requests, "a") as log:
            log.write(self.path + "\n")
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path.endswith("/v1/search"):
            name = query.get("name", [""])[0]
            body = {"results": [{
                "id": 1, "name": name, "latitude": 40.22, "longitude": 116.23,
                "feature_code": "PPLA3", "country_code": "CN", "country": "中国",
                "admin1": "北京市", "timezone": "Asia/Shanghai"}]}
        elif url.path.endswith("/v1/forecast"):
            body = forecast()
        else:
            self.send_error(404)
            return
        data = json.dumps(body, ensure_ascii=False).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answer)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
