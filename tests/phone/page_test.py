#!/usr/bin/python3
"""The phone reading page in a phone-sized headless Chromium: pair with the
QR code's address, read three rooms (one with a photo), lose the connection
half way, and find the readings in the desk's entry grid, which then settles.

usage: page_test.py <phone_test_server> <folder for screenshots>
Exits 77 (skipped) when Chromium, its driver or Selenium is missing."""
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import time

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("python3-selenium is missing")
    sys.exit(77)

DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
BROWSER = shutil.which("chromium") or "/usr/bin/chromium"
if not (os.path.exists(DRIVER) and os.path.exists(BROWSER)):
    print("chromium or chromium-driver is missing")
    sys.exit(77)

# A tiny JPEG: a meter photo.
JPEG = base64.b64decode(
    "/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////////////////////////////////"
    "////////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=")

server_program, shots = sys.argv[1], sys.argv[2]
os.makedirs(shots, exist_ok=True)
server = subprocess.Popen([server_program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)


def send(command, answer):
    server.stdin.write(command + "\n")
    server.stdin.flush()
    lines = []
    while True:
        line = server.stdout.readline()
        if not line:
            raise SystemExit("the server stopped")
        line = line.strip()
        lines.append(line)
        if line.startswith(answer):
            return lines


def fail(message):
    print("FAILED:", message)
    server.kill()
    sys.exit(1)


url = ""
while not url.startswith("URL "):
    url = server.stdout.readline().strip()
    if not url and server.poll() is not None:
        fail("the server did not start")
url = url[4:]

options = webdriver.ChromeOptions()
options.binary_location = BROWSER
for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=390,844"):
    options.add_argument(argument)
options.add_experimental_option("mobileEmulation", {"deviceMetrics": {"width": 390, "height": 844, "pixelRatio": 2}})
browser = webdriver.Chrome(service=Service(DRIVER), options=options)
wait = WebDriverWait(browser, 20)
photo = os.path.join(tempfile.mkdtemp(), "meter.jpg")
with open(photo, "wb") as f:
    f.write(JPEG)


def rooms():
    return browser.find_elements(By.CSS_SELECTOR, "button.room")


def press(keys):
    for key in keys:
        browser.find_element(By.CSS_SELECTOR, '.pad button[data-key="%s"]' % key).click()


def read_room(name, values, with_photo=False, check=None, then=""):
    wait.until(lambda b: any(r.text == name for r in rooms()))
    next(r for r in rooms() if r.text == name).click()
    wait.until(lambda b: b.find_elements(By.CSS_SELECTOR, ".meter"))
    if with_photo:  # taken first: typing afterwards keeps it
        browser.find_element(By.ID, "photo").send_keys(photo)
    for index, value in enumerate(values):
        browser.find_elements(By.CSS_SELECTOR, ".meter")[index].click()
        press(value)
    if check:
        browser.find_elements(By.CSS_SELECTOR, ".meter")[0].click()
        browser.save_screenshot(os.path.join(shots, "phone-flag.png"))
        if not check():
            fail("the page did not flag the reading of %s" % name)
        press(then)
    if with_photo and "已选照片" not in browser.find_element(By.CSS_SELECTOR, ".card").text:
        fail("the photo was lost while typing")
    browser.save_screenshot(os.path.join(shots, "phone-room-%s.png" % name.replace("#", "")))
    browser.find_element(By.ID, "save").click()
    wait.until(lambda b: rooms())


try:
    browser.get(url)
    wait.until(lambda b: len(rooms()) == 3)
    if "?pair=" in browser.current_url:
        fail("the pairing code stayed in the address")
    browser.save_screenshot(os.path.join(shots, "phone-rooms.png"))
    read_room("A#101", ["150", "2100"])
    read_room("A#102", ["120", "2050.5"], with_photo=True)

    # The connection is lost: the reading waits in the page and goes once it is back.
    send("stop", "STOPPED")
    # Below the previous reading the page flags it as the entry grid does;
    # the reader corrects it.
    read_room("A#203", ["99", "2010"], check=lambda: "小于上次读数" in browser.find_element(By.CSS_SELECTOR, ".flag").text,
              then="⌫⌫130")
    time.sleep(1)
    queued = browser.find_element(By.ID, "queue").text
    if "待发送" not in queued:
        fail("the reading was not queued while the server was away: %r" % queued)
    browser.save_screenshot(os.path.join(shots, "phone-offline.png"))
    send("start", "STARTED")
    wait.until(lambda b: b.find_element(By.ID, "queue").text == "")
    wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, "button.room.done")) >= 2)
    browser.save_screenshot(os.path.join(shots, "phone-done.png"))

    grid = [line for line in send("grid", "END") if line.startswith("GRID ")]
    text = "\n".join(grid)
    for expected in ("150（手机）", "2100（手机）", "120（手机）", "2050.5（手机）", "130（手机）"):
        if expected not in text:
            fail("%s is not in the entry grid:\n%s" % (expected, text))
    if "meter" not in text and ".jpg" not in text:
        fail("the photo did not reach the grid:\n%s" % text)
    answer = send("settle", "SETTLED")
    settled = answer[-1]
    if settled != "SETTLED 3":
        fail("the desk settled %s: %s" % (settled, " / ".join(answer)))
    print("passed:", text.replace("\n", " / "), settled)
finally:
    browser.quit()
    try:
        server.stdin.write("quit\n")
        server.stdin.flush()
        server.wait(timeout=10)
    except Exception:
        server.kill()
