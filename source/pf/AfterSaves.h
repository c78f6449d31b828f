#ifndef PF_AFTERSAVES_H
#define PF_AFTERSAVES_H

#include <io/FileWriter.h>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace pf
{
namespace detail
{
/**
 * Steps that wait until what the game saved while it heard something (a
 * purchase, a notification) is on disk: the step that says the game has it
 * is written only then, so a run that ends before those saves hands it over
 * again at the next start, and the frame does not wait for the disk. A save
 * that failed keeps its step from being written in this run: the game's
 * file lacks what it heard, and the next start hands it over again.
 */
template <class T>
class AfterSaves
{
public:
	struct Waiting
	{
		T item;
		std::vector<io::WriteTicket> saves;
		bool failed = false;
	};

	/**
	 * `write` takes an item whose saves are all on disk; `failed` hears, once, of one whose save
	 * failed. `keepFailed`: that one stays listed (its owner keeps it in its file) rather than
	 * being dropped.
	 */
	AfterSaves(bool keepFailed, std::function<void(const T&)> write, std::function<void(const T&)> failed) :
		m_keepFailed(keepFailed), m_write(std::move(write)), m_failed(std::move(failed))
	{
	}
	// The callbacks speak of their owner: a copy would act on the wrong one.
	AfterSaves(const AfterSaves&) = delete;
	AfterSaves& operator=(const AfterSaves&) = delete;

	/** Hands `item` to `write` at once when its saves are on disk already, else keeps it waiting. */
	void add(T item, std::vector<io::WriteTicket> saves)
	{
		m_items.push_back({std::move(item), std::move(saves), false});
		settle();
	}

	/**
	 * Hands each item whose saves are all on disk to `write`, taken out of the list first (a
	 * whole file written meanwhile must not hold it as waiting), and each whose save failed to
	 * `failed`, once. True when one was written.
	 */
	bool settle()
	{
		std::vector<T> ready;
		size_t kept = 0;
		for (size_t i = 0; i < m_items.size(); ++i)
		{
			Waiting& w = m_items[i];
			const bool done = !w.failed && std::all_of(w.saves.begin(), w.saves.end(), [](const io::WriteTicket& t) { return t.done(); });
			const bool written = done && std::all_of(w.saves.begin(), w.saves.end(), [](const io::WriteTicket& t) { return t.written(); });
			if (done && !written)
			{
				w.failed = true;
				m_failed(static_cast<const T&>(w.item));
			}
			if (written)
				ready.push_back(std::move(w.item));
			else if (!w.failed || m_keepFailed)
			{
				if (kept != i)
					m_items[kept] = std::move(w);
				++kept;
			}
		}
		m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(kept), m_items.end());
		for (const T& item : ready)
			m_write(item);
		return !ready.empty();
	}

	/** Waits until every save listed is done. */
	void wait() const
	{
		for (const Waiting& w : m_items)
		{
			for (const io::WriteTicket& t : w.saves)
				t.wait();
		}
	}

	std::vector<Waiting>& items() { return m_items; }
	const std::vector<Waiting>& items() const { return m_items; }
	bool empty() const { return m_items.empty(); }
	size_t size() const { return m_items.size(); }

private:
	std::vector<Waiting> m_items;
	bool m_keepFailed;
	std::function<void(const T&)> m_write;
	std::function<void(const T&)> m_failed;
};
}
}

#endif
