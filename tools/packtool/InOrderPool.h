// Runs pieces of work on a few threads and finishes them on the caller's thread in the order they
// were given: the work runs in parallel, its results come back in sequence. At most `window`
// pieces are held at a time (given and not yet finished), so memory stays bounded however many
// are given. With one worker everything runs on the caller's thread, one piece after the other.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace PackTool {

template <typename Result>
class InOrderPool {
 public:
  // Runs on a worker, which passes its number (0 .. workers - 1) for per-worker state.
  using Work = std::function<Result(unsigned worker)>;
  // Runs on the caller's thread, in the order of Submit.
  using Finish = std::function<void(Result&)>;

  InOrderPool(unsigned workers, size_t window) : m_Window(std::max<size_t>(window, 1)) {
    if (workers <= 1) return;
    m_Threads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) m_Threads.emplace_back([this, i] { Serve(i); });
  }
  InOrderPool(const InOrderPool&) = delete;
  InOrderPool& operator=(const InOrderPool&) = delete;
  // Stops the workers; pieces not finished by then are dropped unfinished.
  ~InOrderPool() {
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      m_Stop = true;
    }
    m_Ready.notify_all();
    for (auto& thread : m_Threads) thread.join();
  }

  // Gives a piece of work. When the window is full, first waits for the oldest piece and
  // finishes it (and any others done by then).
  void Submit(Work work, Finish finish) {
    if (m_Threads.empty()) {
      Result result = work(0);
      finish(result);
      return;
    }
    FinishDone(m_Window - 1);
    auto item = std::make_unique<Item>();
    item->work = std::move(work);
    item->finish = std::move(finish);
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      m_Pending.push_back(item.get());
      m_Items.push_back(std::move(item));
    }
    m_Ready.notify_one();
    FinishDone(m_Window);
  }

  // Waits for every piece given and finishes it.
  void Drain() { FinishDone(0); }

 private:
  struct Item {
    Work work;
    Finish finish;
    Result result{};
    bool done = false;
  };

  // Finishes the done pieces at the front, waiting for the oldest while more than `keep` remain.
  void FinishDone(size_t keep) {
    for (;;) {
      std::unique_ptr<Item> item;
      {
        std::unique_lock<std::mutex> lock(m_Lock);
        if (m_Items.empty()) return;
        if (!m_Items.front()->done) {
          if (m_Items.size() <= keep) return;
          m_Done.wait(lock, [this] { return m_Items.front()->done; });
        }
        item = std::move(m_Items.front());
        m_Items.pop_front();
      }
      item->finish(item->result);
    }
  }

  void Serve(unsigned worker) {
    for (;;) {
      Item* item = nullptr;
      {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Ready.wait(lock, [this] { return m_Stop || !m_Pending.empty(); });
        if (m_Stop) return;
        item = m_Pending.front();
        m_Pending.pop_front();
      }
      Result result = item->work(worker);
      {
        std::lock_guard<std::mutex> guard(m_Lock);
        item->result = std::move(result);
        item->done = true;
      }
      m_Done.notify_all();
    }
  }

  const size_t m_Window;
  std::mutex m_Lock;
  std::condition_variable m_Ready;  // a piece is waiting, or stop
  std::condition_variable m_Done;   // a piece is done
  std::deque<std::unique_ptr<Item>> m_Items;  // given and not finished, in order
  std::deque<Item*> m_Pending;                // given and not started
  bool m_Stop = false;
  std::vector<std::thread> m_Threads;
};

}  // namespace PackTool
