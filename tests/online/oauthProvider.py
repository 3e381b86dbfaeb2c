#!/usr/bin/env python3
"""A local OAuth 1.0a provider for the game's tests: request token, access token and a status update.

Every signature is checked by oauthlib (Debian's python3-oauthlib), an implementation independent of
the game's. Listens on 127.0.0.1 and prints "PORT <n>" once it is ready.

Usage: oauthProvider.py CONSUMER_KEY CONSUMER_SECRET

Test paths: GET /test/verifier?oauth_token=T approves the request token T and answers its verifier
(the PIN a player would copy); POST /test/script with {"status", "body"} scripts the next update's
answer; GET /test/state answers what was verified and refused; POST /test/quit stops the server.
"""
import json
import secrets
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

from oauthlib.oauth1 import (AccessTokenEndpoint, RequestTokenEndpoint, RequestValidator,
                             ResourceEndpoint)

CONSUMER_KEY, CONSUMER_SECRET = sys.argv[1], sys.argv[2]
lock = threading.Lock()
state = {"verified": 0, "refused": 0, "statuses": [], "callbacks": [], "verifiers": [],
         "tokensSeen": [], "grants": []}
request_tokens = {}  # token -> {"secret", "verifier", "callback"}
access_tokens = {}   # token -> secret
nonces = set()
scripted = []


class Validator(RequestValidator):
    enforce_ssl = False  # loopback only
    nonce_length = (20, 64)
    timestamp_lifetime = 10 ** 10  # the tests run on a manual clock; the signature is what counts

    @property
    def dummy_client(self):
        return "dummyclientdummyclient"

    @property
    def dummy_request_token(self):
        return "dummyrequesttokendummy"

    @property
    def dummy_access_token(self):
        return "dummyaccesstokendummyx"

    def check_client_key(self, client_key):
        return True

    def validate_client_key(self, client_key, request):
        return client_key == CONSUMER_KEY

    def get_client_secret(self, client_key, request):
        return CONSUMER_SECRET if client_key == CONSUMER_KEY else "dummy"

    def validate_timestamp_and_nonce(self, client_key, timestamp, nonce, request,
                                     request_token=None, access_token=None):
        key = (client_key, timestamp, nonce, request_token, access_token)
        if key in nonces:
            return False
        nonces.add(key)
        return True

    def validate_requested_realms(self, client_key, realms, request):
        return True

    def get_default_realms(self, client_key, request):
        return []

    def validate_redirect_uri(self, client_key, redirect_uri, request):
        return True

    def save_request_token(self, token, request):
        request_tokens[token["oauth_token"]] = {"secret": token["oauth_token_secret"],
                                                "verifier": None,
                                                "callback": request.redirect_uri}
        state["callbacks"].append(request.redirect_uri)

    def get_request_token_secret(self, client_key, token, request):
        return request_tokens.get(token, {}).get("secret", "dummy")

    def validate_request_token(self, client_key, token, request):
        return token in request_tokens

    def validate_verifier(self, client_key, token, verifier, request):
        entry = request_tokens.get(token)
        return entry is not None and entry["verifier"] is not None and entry["verifier"] == verifier

    def verify_request_token(self, token, request):
        return token in request_tokens

    def get_realms(self, token, request):
        return []

    def invalidate_request_token(self, client_key, request_token, request):
        request_tokens.pop(request_token, None)

    def save_access_token(self, token, request):
        access_tokens[token["oauth_token"]] = token["oauth_token_secret"]
        state["grants"].append([token["oauth_token"], token["oauth_token_secret"]])

    def get_access_token_secret(self, client_key, token, request):
        return access_tokens.get(token, "dummy")

    def validate_access_token(self, client_key, token, request):
        return token in access_tokens

    def validate_realms(self, client_key, token, request, uri=None, realms=None):
        return True

    def save_verifier(self, token, verifier, request):
        pass


validator = Validator()
request_endpoint = RequestTokenEndpoint(validator)
access_endpoint = AccessTokenEndpoint(validator)
resource_endpoint = ResourceEndpoint(validator)


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="application/json"):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length).decode() if length else ""

    def uri(self):
        return "http://%s%s" % (self.headers.get("Host"), self.path)

    def oauth_headers(self):
        return {k: v for k, v in self.headers.items() if k.lower() in ("authorization", "content-type")}

    def count(self, ok):
        state["verified" if ok else "refused"] += 1

    def do_GET(self):
        url = urlparse(self.path)
        query = parse_qs(url.query)
        with lock:
            if url.path == "/test/verifier":
                token = query.get("oauth_token", [""])[0]
                entry = request_tokens.get(token)
                if entry is None:
                    return self.answer(404, "unknown request token", "text/plain")
                entry["verifier"] = entry["verifier"] or secrets.token_hex(12)
                state["verifiers"].append(entry["verifier"])
                return self.answer(200, entry["verifier"], "text/plain")
            if url.path == "/test/state":
                return self.answer(200, json.dumps(state))
            if url.path == "/oauth/authorize":
                state["tokensSeen"].append(query.get("oauth_token", [""])[0])
                return self.answer(200, "<html><body>Authorize the game?</body></html>", "text/html")
        self.answer(404, "{}")

    def do_POST(self):
        url = urlparse(self.path)
        body = self.body()
        with lock:
            if url.path == "/test/quit":
                self.answer(200, "{}")
                threading.Thread(target=server.shutdown).start()
                return
            if url.path == "/test/script":
                scripted.append(json.loads(body))
                return self.answer(200, "{}")
            if url.path == "/oauth/request_token":
                headers, text, status = request_endpoint.create_request_token_response(
                    self.uri(), "POST", body, self.oauth_headers())
                self.count(status == 200)
                return self.answer(status, text or "", "application/x-www-form-urlencoded")
            if url.path == "/oauth/access_token":
                headers, text, status = access_endpoint.create_access_token_response(
                    self.uri(), "POST", body, self.oauth_headers(),
                    credentials={"user_id": "4242", "screen_name": "loop_fan"})
                self.count(status == 200)
                return self.answer(status, text or "", "application/x-www-form-urlencoded")
            if url.path == "/1.1/statuses/update.json":
                valid, request = resource_endpoint.validate_protected_resource_request(
                    self.uri(), "POST", body, self.oauth_headers())
                self.count(valid)
                if not valid:
                    return self.answer(401, json.dumps(
                        {"errors": [{"code": 32, "message": "Could not authenticate you."}]}))
                status = parse_qs(body).get("status", [""])[0]
                if scripted:
                    reply = scripted.pop(0)
                    return self.answer(reply["status"], reply["body"],
                                       reply.get("contentType", "application/json"))
                state["statuses"].append(status)
                tweet_id = 1000 + len(state["statuses"])
                return self.answer(200, json.dumps({"id": tweet_id, "id_str": str(tweet_id),
                                                    "text": status}))
        self.answer(404, "{}")


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
