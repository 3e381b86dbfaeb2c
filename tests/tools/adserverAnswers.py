#!/usr/bin/env python3
"""The development ad server's scripted answers, network by network, and its refusal of a bad script.

adserverAnswers.py ADSERVER
"""
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(url, timeout=5):
    """(status, body, seconds) of a GET; status None when no answer came in time."""
    start = time.monotonic()
    try:
        with urllib.request.urlopen(url, timeout=timeout) as answer:
            return answer.status, answer.read(), time.monotonic() - start
    except urllib.error.HTTPError as error:
        return error.code, error.read(), time.monotonic() - start
    except (TimeoutError, socket.timeout, urllib.error.URLError):
        return None, b"", time.monotonic() - start


def main():
    adserver = sys.argv[1]
    failures = []

    bad = subprocess.run([adserver, "--answer", "tapit=sometimes"], capture_output=True, text=True)
    if bad.returncode != 2 or "not a network and an answer" not in bad.stderr:
        failures.append(f"a bad script: status {bad.returncode}, {bad.stderr!r}")
    bad = subprocess.run([adserver, "--answer", "AdMob=fill"], capture_output=True, text=True)
    if bad.returncode != 2:
        failures.append(f"an unknown network: status {bad.returncode}")

    app_port, ad_port = free_port(), free_port()
    server = subprocess.Popen(
        [adserver, "--app-port", str(app_port), "--ad-port", str(ad_port),
         "--answer", "tapit=error", "--answer", "Jumptap=garbage", "--answer", "madvertise=nofill",
         "--answer", "Millennial=slow", "--slow-ms", "700", "--answer", "NativeX=hang", "--hang-ms", "4000"],
        stdout=subprocess.PIPE, text=True)
    try:
        if "ads on" not in server.stdout.readline():
            failures.append("the server did not start")
        base = f"http://127.0.0.1:{ad_port}"
        for _ in range(50):
            if get(base + "/pixel", timeout=1)[0] == 200:
                break
            time.sleep(0.1)

        status, body, _ = get(base + "/adrequest.php?zone=1")
        if status != 500 or b"No ads available" not in body:
            failures.append(f"tapit error: {status} {body!r}")
        status, body, _ = get(base + "/a/ads?pub=1")
        if status != 200 or b"<img" in body or b"garbage" not in body:
            failures.append(f"Jumptap garbage: {status} {body!r}")
        status, body, _ = get(base + "/site/app-1")
        if status != 200 or body != b"":
            failures.append(f"madvertise no fill: {status} {body!r}")
        status, body, took = get(base + "/getAd.php5?apid=1")
        if status != 200 or b"<img" not in body or took < 0.6:
            failures.append(f"Millennial slow: {status} after {took:.2f} s")
        status, _, took = get(base + "/publicservices/MAAPapiRestV1.svc/Offer/Featured/Get", timeout=1.5)
        if status is not None or took < 1.4:
            failures.append(f"NativeX hang: answered {status} after {took:.2f} s")
        # Unscripted networks and the network's other calls still answer well.
        status, body, _ = get(base + "/PublicServices/MobileTrackingApiRestV1.svc/Session/Get")
        if status != 200 or b"SessionIdAsString" not in body:
            failures.append(f"NativeX session: {status} {body!r}")
        status, body, _ = get(f"http://127.0.0.1:{app_port}/scripts/getip.php")
        if status != 200 or body != b"127.0.0.1":
            failures.append(f"IP script: {status} {body!r}")
    finally:
        server.terminate()
        server.wait(timeout=10)

    for failure in failures:
        print("FAIL:", failure)
    print("adserver answers:", "ok" if not failures else f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
