#include "cli/runmany.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <ostream>
#include <set>
#include <system_error>
#include <thread>

#include "app/afterrun.h"
#include "app/parameterrun.h"
#include "cli/args.h"
#include "common/readfile.h"
#include "common/tempregistry.h"
#include "fieldmap/runcheck.h"
#include "fieldmap/runplan.h"
#include "paramfile/paramfile.h"

namespace tavora::cli {
namespace {

namespace fs = std::filesystem;

// Whether the file's grid is small enough to go beside others. A file that cannot be read or
// parsed fails at once in its run, which is small work too.
bool SmallGrid(const std::string& file) {
  std::string content;
  if (ReadWholeFile(file, std::size_t{1} << 20, "a parameter file", content)) return true;
  const std::optional<ParameterFileItems> items = ParseParameterFile(content);
  if (!items || !items->asItCame[kScreenSize].IsNumber()) return true;
  const std::optional<int> last = GridLastIndex(items->asItCame[kScreenSize].Number());
  return !last || *last + 1 <= kSideBySideGrid;
}

}  // namespace

std::optional<int> CalculateFilesSideBySide(const std::vector<std::string>& files, const RunOptions& options,
                                            std::ostream& out, std::ostream& err) {
  const unsigned cores = fieldmap::UsableCores();
  if (files.size() < 2 || options.threads != 0 || !options.nameFromFile || options.preview != nullptr || cores < 2) {
    return std::nullopt;
  }
  std::set<std::string> names;
  for (const std::string& file : files) {
    if (!names.insert(NameFromFile(file)).second) return std::nullopt;
  }

  // The results by file, filled by the helpers; the calling thread writes each file's line
  // in the files' order as soon as it and every line before it are there.
  std::vector<std::optional<FileRun>> done(files.size());
  std::vector<char> small(files.size());
  for (std::size_t k = 0; k < files.size(); ++k) small[k] = SmallGrid(files[k]) ? 1 : 0;
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;     // the next small file to take, below the barrier
  std::size_t barrier = 0;  // a large file, or the end: the helpers stop before it
  bool closing = false;
  RunOptions one = options;
  one.threads = 1;
  one.progress = nullptr;  // one progress line cannot follow several runs
  const auto helper = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return closing || (next < barrier && small[next]); });
      if (closing) return;
      const std::size_t k = next++;
      lock.unlock();
      FileRun run;
      try {
        run = CalculateFile(files[k], one, nullptr);
      } catch (const std::exception& e) {
        run.failure = FileFailure(std::string("The calculation stopped: ") + e.what());
      }
      lock.lock();
      done[k] = std::move(run);
      changed.notify_all();
    }
  };

  std::vector<std::thread> helpers;
  {
    // The helpers inherit the mask they start with: SIGINT, SIGTERM and SIGHUP reach only
    // this thread, whose handler waits for a set of files being put in place (tempregistry.h).
    const sigset_t blocked = StopSignals();
    sigset_t callers;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &callers);
    try {
      for (unsigned t = 0; t < cores; ++t) helpers.emplace_back(helper);
    } catch (const std::system_error&) {
      // Fewer threads than asked for: the files go on those there are.
    }
    ::pthread_sigmask(SIG_SETMASK, &callers, nullptr);
  }
  if (helpers.empty()) return std::nullopt;
  // The helpers end with this function, however it ends (a line that cannot be written may
  // throw), once the file each is on is done.
  struct Closing {
    std::mutex& mutex;
    std::condition_variable& changed;
    bool& closing;
    std::vector<std::thread>& helpers;
    ~Closing() {
      {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
        changed.notify_all();
      }
      for (std::thread& t : helpers) t.join();
    }
  } closeHelpers{mutex, changed, closing, helpers};

  FileLines lines(options, out, err);
  std::size_t printed = 0;
  while (printed < files.size()) {
    if (small[printed]) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        // Hand the helpers every small file up to the next large one.
        if (barrier <= printed) {
          barrier = printed;
          while (barrier < files.size() && small[barrier]) ++barrier;
          next = printed;
          changed.notify_all();
        }
        changed.wait(lock, [&] { return done[printed].has_value(); });
      }
      lines.Say(files[printed], *done[printed]);
    } else {
      // A large grid alone, on the threads it takes by default, once the files before it
      // are done (they all are: their lines were written).
      lines.Say(files[printed], CalculateFile(files[printed], options, nullptr));
    }
    ++printed;
  }
  return lines.Status();
}

}  // namespace tavora::cli
