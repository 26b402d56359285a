// The application record: the one App, shared by the UI thread and every
// background task. What the build task shares with the UI thread is live,
// reached only under its lock; every other field belongs to the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "a11y/tree.hpp"
#include "base/buildinfo.hpp"
#include "base/locked.hpp"
#include "catalog/all.hpp"
#include "desktop/away.hpp"
#include "run/build.hpp"
#include "run/live.hpp"
#include "run/progress.hpp"
#include "run/report.hpp"
#include "run/room.hpp"
#include "base/color.hpp"
#include "base/error.hpp"
#include "project/manifest.hpp"
#include "platform/loop.hpp"
#include "ui/parts.hpp"
#include "project/folders.hpp"
#include "project/state.hpp"

namespace platform {
class Canvas;
}  // namespace platform

// Face kinds: they index the kit's srcs.
enum faceKind : int { regular = 0, bold = 1, mono = 2 };

// The window's logical size.
constexpr int LW = 900, LH = 580;

struct App {
  currentProject project;  // the project the window shows (project/)
  pickerState picker;      // the all-games picker (catalog/)
  walkAway away;           // for a player who walked away from a run (desktop/)
  ui::View view;           // the screen, its message line, its controls' state (ui/)
  ui::KitState kit;        // the drawing kit's scale, fonts, frame count and hits (ui/)

  // The run's progress and output, its stop handles and the UI queue: the
  // one lock of the program. Draw holds it for the whole screen.
  Locked<run::Live> live;
  std::string logPath;                 // the current build's log
  uint64_t roomNeeded = roomForBuild;  // free bytes a build asks for before it downloads
  std::string newTag, newURL;          // a newer release of this program, once the update check found one

  ui::Shots screenshots;  // screenshot mode (ui/)

  // --- frame loop and UI queue (app.cpp) ---
  platform::Window win;  // the input of this tick; the cursor shape and title asked for
  // Sets k from the window's scale; the surface size in device pixels for a
  // window of w x h device-independent pixels.
  platform::Size Layout(int w, int h);
  // One tick: the UI queue, the screenshot step, the wheel, the click, the
  // cursor; Tick::stop once the window is closing or screenshots are done.
  platform::Tick Update();
  // Hands f to the UI thread, which runs it at the start of the next Update.
  // Callable from any thread.
  void ui(std::function<void()> f);
  // Update, Draw and Layout for the window's loop, and whether a frame may
  // look different (mayChange).
  platform::Callbacks callbacks();
  // What the first frame need not wait for, started once it is on the
  // screen: the screen readers' exporter (it connects to the session bus),
  // the update check, and the build the command line asked for.
  void afterFirstFrame();
  bool buildAtStart = false;  // -build: the build starts after the first frame

  // --- change tracking (app.cpp): the loop draws only frames that may differ ---
  // Whether the picture may have changed since the last frame drawn: any
  // input at all, the UI queue ran, the update notice arrived, the work
  // screen (its sweep moves every update), screenshots, or a second since
  // the last frame (for what a screen checks only now and then, such as the
  // game folder). Other threads change what the other screens show only
  // through the UI queue. When false the loop skips Draw, and the next
  // Update keeps the hits it has.
  bool mayChange();
  ui::Redraw redraw;  // what the last frame drawn was drawn for

  // --- window frame and screens (ui/) ---
  // One frame: the frame's elements, the current screen, the message line.
  void Draw(platform::Canvas& dst);
  // The drawing kit; coordinates and sizes in logical pixels.
  std::shared_ptr<platform::Face> face(double size, int kind);
  double placed(double x, double w) const;
  void text(platform::Canvas& dst, std::string_view s, double x, double y, double size, int kind, Color c);
  void listInked(std::string_view s, irect box);
  double width(std::string_view s, double size, int kind);
  std::vector<std::string> wrap(std::string_view s, double size, int kind, double w);
  std::string fit(std::string_view s, double size, int kind, double w);
  // s fitted into a w×h box: its lines and their size.
  std::pair<std::vector<std::string>, double> fitted(std::string_view s, double size, int kind, double w, double h);
  // s drawn fitted into w and at most `lines` lines from (x, y); a reader hears it whole.
  void textIn(platform::Canvas& dst, std::string_view s, double x, double y, double w, int lines, double size, int kind,
              Color c);
  void rect(platform::Canvas& dst, double x, double y, double w, double h, Color c);
  void round(platform::Canvas& dst, double x, double y, double w, double h, double r, Color c);
  void circle(platform::Canvas& dst, double x, double y, double r, Color c);
  void dot(platform::Canvas& dst, double x, double y, Color c);
  void line(platform::Canvas& dst, double x0, double y0, double x1, double y1, double w, Color c);
  void card(platform::Canvas& dst, double y, double h, std::string_view label);
  void button(platform::Canvas& dst, double x, double y, double w, double h, std::string_view label,
              bool primary, bool on, std::function<void()> fn);
  // The screen's main action: a primary button that a pad's Start presses.
  void mainButton(platform::Canvas& dst, double x, double y, double w, double h, std::string_view label, bool on,
                  std::function<void()> fn);
  // Screenshot mode: sets up the next scene every eighth update, and saves
  // the frame that completes it.
  void shotScene();
  void saveShot(platform::Canvas& dst);

  // --- keyboard (ui/focus.cpp) and the question before closing (ui/quit.cpp) ---
  ui::Keys keys;  // the focused control and the keys held back
  // Acts on this tick's keys: the picker's own (pickKeys), else Tab and
  // Shift+Tab move the focus, Enter and Space press, Escape goes back,
  // cancels a build or answers the question with "Keep building".
  void keyboard();
  // -1 while the question shows, else the screen.
  int focusOwner() const;
  // A pad's presses of this tick as the keys that do the same (ui/pad.cpp),
  // after the keyboard's; notes which of the two was used last.
  void padKeys();
  // The line of the pad's buttons at the foot of the window, while the pad
  // is the last thing used.
  void drawPadHints(platform::Canvas& dst);
  // A mouse press on hits[index] (-1: on none) moves the focus there and hides the ring.
  void focusClicked(int index);
  // The ring around a focused control at x, y, w, h: 3 pixels outside it,
  // round at the corners like buttons and tiles, in ink.
  void focusRing(platform::Canvas& dst, double x, double y, double w, double h);
  // The ring around the focused hit of this frame, when the keyboard is in use.
  void drawFocus(platform::Canvas& dst);
  // Whether a build runs that the player has not stopped; takes the run's lock.
  bool building();
  // The question over the screen; its two buttons are the frame's only hits.
  void drawQuestion(platform::Canvas& dst);

  // --- what assistive technologies read (ui/access.cpp) ---
  // The kit records each control it draws into nextTree while a reader
  // listens; Draw then hands the tree and its changes to the exporter.
  ui::Readers readers;  // the exporter and the tree it is given
  // Serves the readers once a tick; asks for a frame when one began
  // listening or pressed something.
  void serveReaders();
  // Starts the frame's tree, and ends it: focus, title, the changes published.
  void beginTree();
  void endTree();
  // Adds a node of this frame, inside the current holder; nothing while no reader listens.
  void record(a11y::Node n);
  // Marks the node recorded last to be announced politely when its text changes.
  void politely();
  // Gives the node recorded last another role, and whether it is the selected one.
  void recordedAs(a11y::Role role, bool selected);
  // Where text drawn at x, y lies, as a reader is told.
  a11y::Box textBox(std::string_view s, double x, double y, double size, int kind);
  // The screen's heading: 24-pixel bold text, the window's description to a reader.
  void heading(platform::Canvas& dst, std::string_view s, double x, double y, Color c);

  // --- opening a project and choosing its folders (app/starting.cpp) ---
  // Makes m the open project: state, game folder, first screen, title.
  void load(const manifest& m);
  // The window title: the project's, or the picker's while it shows.
  std::string windowTitle() const;
  // --- build run (app/running.cpp): the run engine's outcome as screens and messages ---
  // Starts a run on the UI thread: saves the state, resets the run's shared
  // state, shows the work screen, opens the run's log and starts the build
  // task.
  void build();
  // Stops the running build and goes back to the start screen.
  void cancel();
  // Tests only: handed to the run (job::afterStart).
  std::function<void()> afterStart;
  // The end of run number ended on the UI thread: launchers, the built
  // revision, the screen.
  void afterRun(int64_t code, int64_t ended);
  // Starts the background lookup for a newer release of this program when
  // version begins with "v", no screenshot folder was given and the program
  // is in the single-game mode; its answer arrives through the UI queue
  // into newTag and newURL. Every failure shows nothing. Returns whether it
  // started.
  bool startUpdateCheck(std::string_view version = buildinfo::version);
  // What a failure report is made from, as things are now.
  reportSource reportSourceNow() const;
  // --- while a run goes on unwatched (app/desktop.cpp), on the UI thread ---
  // At the start: the computer is kept awake.
  void runStarts();
  // At the end of run number ended, after the screen is chosen, whatever
  // the outcome: the hold is given back; a success or failure (not a
  // cancel) is told when the window is not in front, and a click on that
  // raises the window. Nothing when a later run has started since.
  void runEnds(int64_t code, int64_t ended);
  // Each update: the run's progress on the taskbar or dock, passed on only
  // when what it shows changes (progressOf), or the taskbar button came.
  void showProgress();
  // --- play and shortcuts (app/desktop.cpp), folders (app/starting.cpp) ---
  // Starts the launcher p; a failure is reported in msg.
  void play(const std::string& p);
  // Makes desktop shortcuts for every launcher; the outcome goes to msg.
  void desktop();
  // Shows the system's folder dialog for what on a background task; the
  // chosen folder goes to takeFolder on the UI thread. A cancelled dialog
  // changes nothing; without a dialog the card's path field opens.
  void pickFolder(folderFor what);
  void chooseGame();
  void chooseRoot();
  // Uses p as the game folder (when isGame accepts it; else msg says why)
  // or as the build root; whether it was taken.
  bool takeFolder(folderFor what, std::string p);
  // Opens the path field for what, keeping a path already typed for it.
  void startTyping(folderFor what);
  // A file or folder dropped on the start screen: the folder, or the one
  // the file is in, chosen as the game folder.
  void dropped(const std::string& path);
  // The path field's keys and typed text (ui/field.cpp): Enter accepts the
  // folder it names, Escape closes it, the rest edits.
  void typeKeys();
  // --- screens (ui/<screen>.cpp), drawn by Draw with the run's lock held ---
  void drawStart(platform::Canvas& dst);
  void drawChoose(platform::Canvas& dst);
  void drawWork(platform::Canvas& dst, const run::Live& live);
  void drawDone(platform::Canvas& dst);
  void drawFail(platform::Canvas& dst, const run::Live& live);
  void drawPick(platform::Canvas& dst);
  // Ticks the choice id if it is not ticked, unticks it otherwise.
  void toggle(const std::string& id);
  // Whether st.Game holds the game copy, as the start screen shows it. The
  // answer is made afresh when the folder, how it was found or the required
  // files change, else at most once every 30 updates (about a second): a
  // frame must not list a large folder, yet files copied in soon show.
  bool gameFound();
  // --- all-games catalog (app/picking.cpp) ---
  // Shows the all-games picker.
  void toPicker();
  // Fetches the newest release of e's project and loads its manifest.
  void pick(const entry& e);
  // The picker's keys and typed text (win.keys, win.text), handed over by
  // keyboard() while the picker shows.
  void pickKeys();
};

// Builds the record for the single-game mode or the all-games catalog.
Result<std::unique_ptr<App>> newApp(bool allGames);
