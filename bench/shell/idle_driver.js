// Put first into the benchmark's copy of the page. Walks the page through the screens whose cost at rest
// run.sh measures: the sign-in screen as a new player sees it, then Home and Play, signed in on the page's
// mock backend. Each screen stays SCREEN_MS; when it is up the console gets "IDLE <screen> <ms since the
// Unix epoch>", and after the last one "IDLE hide <ms>", which is run.sh's cue to hide the window.
(() => {
  const SCREEN_MS = 25_000;
  const SCREENS = [
    { name: "login", path: "/login", shows: ".login-card" },
    { name: "home", path: "/home", shows: ".home-hero" },
    { name: "play", path: "/play", shows: ".play-hero" },
  ];
  const STEP_KEY = "quillmere.bench.screen";
  const step = Number(sessionStorage.getItem(STEP_KEY) ?? "0");
  const screen = SCREENS[step];
  if (step > 0) {
    // Signed in as the mock's player, past the welcome tour.
    localStorage.setItem("quillmere.auth.token", "mock_jwt_bench@example.com");
    localStorage.setItem("quillmere.onboarding.done", "1");
  }
  const shown = setInterval(() => {
    if (!document.querySelector(screen.shows)) return;
    clearInterval(shown);
    console.log(`IDLE ${screen.name} ${Date.now()}`);
    setTimeout(() => {
      const next = SCREENS[step + 1];
      if (!next) {
        console.log(`IDLE hide ${Date.now()}`);
        return;
      }
      sessionStorage.setItem(STEP_KEY, String(step + 1));
      location.replace(next.path);
    }, SCREEN_MS);
  }, 50);
})();
