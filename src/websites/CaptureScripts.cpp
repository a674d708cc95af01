/*
 * Builds the JavaScript texts that ready a loaded page for its pictures and then take its words.
 * Each function makes its text on the first call and keeps it in a local static, so callers share
 * one unchanging string. The scripts meet only in the page: the measuring one marks an inner
 * scrolling element with data-corbelia-scroller, and the scrolling one looks that mark up. Reading
 * leaves a style behind that hides headers and navigation, so it has to come after the last
 * picture.
 */
#include "websites/CaptureScripts.h"

#include <QStringList>

namespace corbelia::CaptureScripts {

// Joined with commas to serve as the selector list of a single CSS rule. A browser drops a whole
// rule when one selector in its list doesn't parse, so a malformed entry here would bring every
// listed banner back.
const QString& consentSelectors()
{
    static const QString joined = QStringList{
        QStringLiteral("#onetrust-consent-sdk"),
        QStringLiteral("#onetrust-banner-sdk"),
        QStringLiteral(".onetrust-pc-dark-filter"),
        QStringLiteral("#CybotCookiebotDialog"),
        QStringLiteral("#CybotCookiebotDialogBodyUnderlay"),
        QStringLiteral("#usercentrics-root"),
        QStringLiteral("#usercentrics-cmp-ui"),
        QStringLiteral("#didomi-host"),
        QStringLiteral(".qc-cmp2-container"),
        QStringLiteral("#truste-consent-track"),
        QStringLiteral(".truste_box_overlay"),
        QStringLiteral("#consent_blackbar"),
        QStringLiteral("#cookie-law-info-bar"),
        QStringLiteral(".cc-window"),
        QStringLiteral(".cc-banner"),
        QStringLiteral("#cookie-banner"),
        QStringLiteral(".cookie-banner"),
        QStringLiteral("#cookieBanner"),
        QStringLiteral(".osano-cm-window"),
        QStringLiteral("#hs-eu-cookie-confirmation"),
        QStringLiteral(".fc-consent-root"),
        QStringLiteral("[id^=\"sp_message_container\"]"),
        QStringLiteral("#iubenda-cs-banner"),
        QStringLiteral(".cky-consent-container"),
        QStringLiteral(".cky-overlay"),
        QStringLiteral("#cmplz-cookiebanner-container"),
        QStringLiteral("#termly-code-snippet-support"),
        QStringLiteral("#CookieConsent"),
        QStringLiteral(".cookie-consent"),
        QStringLiteral("#cookie-consent"),
        QStringLiteral("#gdpr-consent"),
        QStringLiteral(".gdpr-banner"),
        QStringLiteral("#klaro"),
        QStringLiteral(".klaro"),
    }.join(QStringLiteral(", "));
    return joined;
}

const QString& prepare()
{
    // The selectors land inside a single-quoted JavaScript literal: a line break would end it with
    // a syntax error and a bare single quote would close it early, hence the two replacements.
    // They work on a copy, since replace changes the string it is called on. Double quotes, as in
    // the sp_message_container entry, need no escape there.
    static const QString script = QStringLiteral(R"JS(
const style = document.createElement('style');
style.textContent =
  '*, *::before, *::after { transition-duration: 0s !important; transition-delay: 0s !important; ' +
  'animation-duration: 0s !important; animation-delay: 0s !important; caret-color: transparent !important; }\n' +
  'html, body { scroll-behavior: auto !important; }\n' +
  )JS") + QStringLiteral("'") + QString(consentSelectors()).replace(u'\n', u' ').replace(u'\'', QStringLiteral("\\'")) +
                                  QStringLiteral(R"JS( { display: none !important; }';
(document.head || document.documentElement).appendChild(style);
for (const el of document.querySelectorAll('img[loading="lazy"], iframe[loading="lazy"]')) el.loading = 'eager';
const banner = /cookie|consent|gdpr|onetrust|didomi|cookiebot|usercentrics|truste|privacy-banner|cmp-container/i;
for (const el of document.querySelectorAll('body *')) {
  const position = getComputedStyle(el).position;
  if (position !== 'fixed' && position !== 'sticky') continue;
  const words = (el.id || '') + ' ' + (typeof el.className === 'string' ? el.className : '') + ' ' +
                (el.getAttribute('aria-label') || '');
  if (banner.test(words)) el.style.setProperty('display', 'none', 'important');
}
const fonts = document.fonts ? document.fonts.ready : Promise.resolve();
await Promise.race([fonts, new Promise(r => setTimeout(r, 2000))]);
return true;
)JS");
    // The style covers the known banners; the loop after it finds others by the words in their id,
    // class or label, but only among fixed and sticky elements, so an article in the normal flow
    // with "cookie" in its class stays. The class is tested for being a string because SVG
    // elements hold an object there.
    return script;
}

const QString& skipIntro()
{
    // The pattern is anchored at both ends: "Skip the video »" matches, "Skip to content" doesn't.
    // A link counts only when its address is empty, a "#" fragment or javascript:, as clicking
    // another could leave the page being captured. The first visible match is clicked and the
    // search ends.
    static const QString script = QStringLiteral(R"JS(
const pattern = /^\s*skip( the| this)? (intro|introduction|animation|video)\s*[›»→]?\s*$/i;
for (const el of document.querySelectorAll('button, a, [role="button"]')) {
  if (!pattern.test(el.textContent || '')) continue;
  if (el.tagName === 'A') {
    const href = el.getAttribute('href') || '';
    if (href !== '' && !href.startsWith('#') && !href.startsWith('javascript:')) continue;
  }
  const box = el.getBoundingClientRect();
  if (box.width === 0 || box.height === 0) continue;
  if (typeof el.checkVisibility === 'function' &&
      !el.checkVisibility({checkOpacity: true, checkVisibilityCSS: true})) continue;
  el.click();
  return true;
}
return false;
)JS");
    return script;
}

const QString& toTop()
{
    // Moves the window alone. An inner element marked by the measuring script keeps its offset;
    // the scrolling script with y = 0 is what takes that one back.
    static const QString script = QStringLiteral("window.scrollTo(0, 0); return 0");
    return script;
}

const QString& frames()
{
    // Two nested animation frames let a change reach the screen; the 150 ms timer steps in when
    // the page gets no frames, which would otherwise hang the script. Finishing an endless
    // animation throws, so each is tried on its own. Pictures are polled every 80 ms until none in
    // view is loading or "wait" has passed, and the script takes at least 250 ms: ready after 90
    // ms, it sleeps 160 more. Animations are finished again for those that began meanwhile.
    static const QString script = QStringLiteral(R"JS(
const nextFrames = () => new Promise(resolve => {
  let done = false;
  const end = () => { if (!done) { done = true; resolve(); } };
  requestAnimationFrame(() => requestAnimationFrame(end));
  setTimeout(end, 150);
});
const finishAnimations = () => {
  if (typeof document.getAnimations !== 'function') return;
  for (const a of document.getAnimations()) { try { a.finish(); } catch (e) {} }
};
const sleep = ms => new Promise(r => setTimeout(r, ms));
const start = performance.now();
await nextFrames();
finishAnimations();
while (performance.now() - start < wait) {
  const h = window.innerHeight;
  let loading = 0;
  for (const img of document.images) {
    if (img.complete) continue;
    const r = img.getBoundingClientRect();
    if (r.bottom > 0 && r.top < h && r.width > 0 && r.height > 0) loading++;
  }
  if (loading === 0) break;
  await sleep(80);
}
const rest = 250 - (performance.now() - start);
if (rest > 0) await sleep(rest);
finishAnimations();
await nextFrames();
return true;
)JS");
    return script;
}

const QString& sticky()
{
    // A sticky element becomes relative with its inset cleared, or its old "top" would push it out
    // of place. A fixed one is hidden unless it spans 80% of both sides: at 1440 by 900 a 1440 by
    // 80 bar goes, while a layer of 1152 by 720 or more stays, as it may hold the page itself.
    // Without "full" only 9 by 6 points are probed, the last at W - 1 and H - 1 because a point at
    // W or H lies outside the viewport.
    static const QString script = QStringLiteral(R"JS(
const W = window.innerWidth, H = window.innerHeight;
const seen = new Set();
const look = el => {
  if (el === document.body || el === document.documentElement || seen.has(el)) return;
  seen.add(el);
  const position = getComputedStyle(el).position;
  if (position === 'sticky' || position === '-webkit-sticky') {
    el.style.setProperty('position', 'relative', 'important');
    el.style.setProperty('inset', 'auto', 'important');
  } else if (position === 'fixed') {
    const r = el.getBoundingClientRect();
    if (!(r.width >= 0.8 * W && r.height >= 0.8 * H)) el.style.setProperty('display', 'none', 'important');
  }
};
if (full) {
  for (const el of document.querySelectorAll('body *')) look(el);
} else {
  for (let i = 0; i <= 8; i++)
    for (let j = 0; j <= 5; j++)
      for (const el of document.elementsFromPoint(i * (W - 1) / 8, j * (H - 1) / 5)) look(el);
}
return true;
)JS");
    return script;
}

const QString& measure()
{
    // An inner scroller is sought only when the document is at most 4 pixels taller than the
    // viewport; the one with the most content wins, and its mark makes later calls measure the
    // same element. With a 900 pixel viewport and a box at 64, 836 high with 5000 of content, the
    // answer is top 64, height 836, total 5064: the strip above the box counts once.
    static const QString script = QStringLiteral(R"JS(
const vh = window.innerHeight;
const root = document.scrollingElement || document.documentElement;
const total = Math.max(root.scrollHeight, document.body ? document.body.scrollHeight : 0);
let box = document.querySelector('[data-corbelia-scroller]');
if (!box && total <= vh + 4) {
  let best = null;
  for (const el of document.querySelectorAll('body *')) {
    if (el.clientHeight < vh * 0.5) continue;
    if (el.scrollHeight <= el.clientHeight + 4) continue;
    const overflow = getComputedStyle(el).overflowY;
    if (overflow !== 'auto' && overflow !== 'scroll' && overflow !== 'overlay') continue;
    if (!best || el.scrollHeight > best.scrollHeight) best = el;
  }
  if (best) { best.setAttribute('data-corbelia-scroller', ''); box = best; }
}
if (!box) return {top: 0, height: vh, total: total};
const top = Math.max(Math.round(box.getBoundingClientRect().top), 0);
return {top: top, height: Math.min(vh - top, box.clientHeight), total: top + box.scrollHeight};
)JS");
    return script;
}

const QString& scroll()
{
    // Relies on the measuring script having run in this page; without its mark the window is
    // scrolled. The browser clamps the offset, so callers must go by the returned value: with 5000
    // of content in an 836 high box, asking for 4180 gives 4164.
    static const QString script = QStringLiteral(R"JS(
const box = document.querySelector('[data-corbelia-scroller]');
if (box) { box.scrollTop = y; return box.scrollTop; }
window.scrollTo(0, y);
return window.scrollY;
)JS");
    return script;
}

const QString& read()
{
    // Metadata titles win over the document's. The fallback cuts the site's name at a separator,
    // so "How to Bake Good Bread | Example" loses its end, but a result of four words or fewer
    // mostly returns to the full title, as too much may have been cut. The added style matters
    // because innerText leaves out what isn't displayed.
    static const QString script = QStringLiteral(R"JS(
const meta = name => {
  const el = document.querySelector(`meta[property="${name}" i], meta[name="${name}" i]`);
  return el ? (el.getAttribute('content') || '').trim() : '';
};
const words = text => text.split(/\s+/).filter(w => w.length > 0).length;
const raw = (document.title || '').trim();
const cleaned = () => {
  let result = raw, hierarchy = false;
  if (/ [\|\-\\\/>»] /.test(result)) {
    hierarchy = / [\\\/>»] /.test(result);
    result = raw.replace(/(.*)[\|\-\\\/>»] .*/gi, '$1');
    if (words(result) < 3) result = raw.replace(/[^\|\-\\\/>»]*[\|\-\\\/>»](.*)/gi, '$1');
  } else if (result.includes(': ')) {
    const heads = Array.from(document.querySelectorAll('h1, h2')).map(h => (h.textContent || '').trim());
    const trimmed = result.trim();
    if (!heads.some(h => h === trimmed)) {
      result = raw.substring(raw.lastIndexOf(':') + 1);
      if (words(result) < 3) result = raw.substring(raw.indexOf(':') + 1);
      else if (words(raw.substring(0, raw.indexOf(':'))) > 5) result = raw;
    }
  } else if ((result.length > 150 || result.length < 15)) {
    const h1s = document.getElementsByTagName('h1');
    if (h1s.length === 1) result = h1s[0].textContent || '';
  }
  result = result.trim().replace(/\s{2,}/g, ' ');
  const count = words(result);
  if (count <= 4 && (!hierarchy || count !== words(raw.replace(/[\|\-\\\/>»]+/g, '')) - 1)) result = raw;
  return result;
};
let title = '';
for (const name of ['dc:title', 'dcterm:title', 'og:title', 'title', 'twitter:title']) {
  title = meta(name);
  if (title) break;
}
if (!title) title = cleaned();
const furniture = document.createElement('style');
furniture.textContent = 'nav, header, footer, aside, form, button, svg, script, style, noscript, iframe, ' +
  '[role="navigation"], [aria-hidden="true"] { display: none !important; }';
document.documentElement.appendChild(furniture);
let root = null, longest = -1;
for (const a of document.querySelectorAll('article')) {
  const length = (a.innerText || '').length;
  if (length > longest) { longest = length; root = a; }
}
if (!root) root = document.querySelector('main, [role="main"]');
if (!root) root = document.body;
let text = root ? (root.innerText || '') : '';
if (text.trim().length < 200 && root !== document.body) {
  root = document.body;
  text = root ? (root.innerText || '') : '';
}
const readable = text.replace(/\u00a0/g, ' ').replace(/[ \t]+\n/g, '\n').replace(/\n{3,}/g, '\n\n').trim()
  .substring(0, 200000);
let excerpt = '';
for (const name of ['dc:description', 'dcterm:description', 'og:description', 'description', 'twitter:description']) {
  excerpt = meta(name);
  if (excerpt) break;
}
if (!excerpt && root) {
  for (const p of root.querySelectorAll('p')) {
    const t = (p.innerText || '').trim();
    if (t) { excerpt = t; break; }
  }
  if (!excerpt) excerpt = readable;
}
return {title: title, excerpt: excerpt.replace(/\s+/g, ' ').trim().substring(0, 400), readable: readable};
)JS");
    // The text comes from the longest article, else the main element, else the body, and from the
    // body too when the choice gives under 200 characters. The excerpt falls back from metadata to
    // the first paragraph with words, then to the text itself.
    return script;
}

} // namespace corbelia::CaptureScripts
