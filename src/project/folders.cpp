#include "folders.hpp"

#include "app.hpp"
#include "base/fatal.hpp"
#include "game.hpp"
#include "base/sys.hpp"

void App::pickFolder(std::string title, std::function<void(std::string)> then) {
  go([this, title = std::move(title), then = std::move(then)] {
    std::string chosen = folderDialog(title);
    if (chosen.empty()) return;
    ui([then, path = cleanPath(chosen)] { then(path); });
  });
}

void App::chooseGame() {
  pickFolder("The folder " + m.Game.Name + " is installed in", [this](std::string p) {
    if (!isGame(m, p)) {
      msg = "That folder has no " + m.filesText() + ". Pick the one the game is installed in.";
      return;
    }
    st.Game = std::move(p);
    found = "Chosen by you";
    msg.clear();
  });
}

void App::chooseRoot() {
  pickFolder("Where to build it", [this](std::string p) {
    st.Root = std::move(p);
    findLaunchers();
  });
}
