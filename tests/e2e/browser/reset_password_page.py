"""The password-reset pages in a headless Chromium sized as a phone, each page checked and saved
as a screenshot in OUT_DIR.

    reset_password_page.py request PAGE EMAIL OUT_DIR       the website asks for the mail
    reset_password_page.py link LINK NEW_PASSWORD OUT_DIR   the mail's link: the form, a refused
                                                            try, the saved password, the used link
"""

import json
import os
import sys

from headless_browser import BrowserError, HeadlessBrowser, find_chromium

PHONE = (360, 640)


class PageFault(Exception):
    pass


def expect(what, seen, wanted):
    if seen != wanted:
        raise PageFault(f"{what}: expected {wanted!r}, the page has {seen!r}")


def text_of(browser, selector):
    return browser.value(
        f"(document.querySelector({json.dumps(selector)}) || {{}}).innerText || null")


def check_fits_the_phone(browser, page):
    # The page is laid out for the phone's own width (it declares a viewport), and nothing on it
    # is wider, so it reads without zooming or scrolling sideways.
    expect(f"{page}: layout width", browser.value("window.innerWidth"), PHONE[0])
    expect(f"{page}: widest content", browser.value("document.documentElement.scrollWidth"),
           PHONE[0])


def check_form(browser, page):
    check_fits_the_phone(browser, page)
    expect(f"{page}: heading", text_of(browser, "h1"), "Choose a new password")
    for field, label in (("password", "New password"), ("password_again", "Confirm new password")):
        expect(f"{page}: label of {field}", text_of(browser, f"label[for={field}]"), label)
        expect(f"{page}: {field} is a password field",
               browser.value(f"document.getElementById('{field}').type"), "password")
        expect(f"{page}: {field} starts empty",
               browser.value(f"document.getElementById('{field}').value"), "")


def fill_in(browser, password, again):
    # Tapping a field's label puts the caret in its field.
    for field, text in (("password", password), ("password_again", again)):
        browser.tap(f"label[for={field}]")
        expect(f"focus after tapping the label of {field}",
               browser.value("document.activeElement.id"), field)
        browser.type(text)
        expect(f"typed into {field}", browser.value(f"document.getElementById('{field}').value"),
               text)
    browser.tap("button[type=submit]", then_loads=True)


def ask_for_the_mail(page, email, out):
    with HeadlessBrowser(find_chromium(), *PHONE) as browser:
        browser.open(page)
        check_fits_the_phone(browser, "the website's reset page")
        expect("the website's heading", text_of(browser, "h1"), "Reset your password")
        expect("the label of the e-mail field", text_of(browser, "label[for=email]"), "Email")
        browser.screenshot(os.path.join(out, "0-request.png"))
        browser.tap("label[for=email]")
        expect("focus after tapping the e-mail label", browser.value("document.activeElement.id"),
               "email")
        browser.type(email)
        browser.tap("button[type=submit]", then_loads=True)
        check_fits_the_phone(browser, "the request's answer")
        expect("the answer's heading", text_of(browser, "h1"), "Check your mail")
        expect("the answer", text_of(browser, "main p"),
               "If your email is registered a password reset email will be with you shortly, "
               "please check spam folder just in case.")
        browser.screenshot(os.path.join(out, "0-requested.png"))


def use_the_link(link, new_password, out):
    with HeadlessBrowser(find_chromium(), *PHONE) as browser:
        browser.open(link)
        check_form(browser, "the mailed link")
        browser.screenshot(os.path.join(out, "1-form.png"))

        fill_in(browser, new_password, new_password + "!")
        check_form(browser, "a refused try")
        expect("the refused try's message", text_of(browser, "#message"), "passwords did not match")
        browser.screenshot(os.path.join(out, "2-refused.png"))

        fill_in(browser, new_password, new_password)
        check_fits_the_phone(browser, "the saved password")
        expect("the last page's heading", text_of(browser, "h1"), "Password changed")
        expect("the last page's text", text_of(browser, "main p"),
               "Your new password is saved. Return to the game and log in with it.")
        expect("fields on the last page", browser.value("document.forms.length"), 0)
        browser.screenshot(os.path.join(out, "3-saved.png"))

        browser.open(link)
        check_fits_the_phone(browser, "the used link")
        expect("the used link's heading", text_of(browser, "h1"), "Reset link expired or used")
        expect("fields on the used link's page", browser.value("document.forms.length"), 0)
        browser.screenshot(os.path.join(out, "4-used-link.png"))


def main():
    steps = {"request": ask_for_the_mail, "link": use_the_link}
    if len(sys.argv) != 5 or sys.argv[1] not in steps:
        print(__doc__, file=sys.stderr)
        return 2
    step, address, text, out = sys.argv[1:5]
    try:
        steps[step](address, text, out)
    except (PageFault, BrowserError) as fault:
        print(f"reset pages in the browser ({step}): {fault}", file=sys.stderr)
        return 1
    print(f"reset pages in the browser ({step}): checked, screenshots in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
