/*
 * Runs each download as one operation of the request layer. A link's answer is fetched, written to
 * its cache file and then handed to the store's loader for that link. A list's items go to the
 * slot's detail file before the store loads that slot. DownloadingChain walks the slots in order,
 * asking for the next slot once one is loaded, unless a single slot was asked for.
 */
#include "sync/download.h"

#include "base/files.h"
#include "sync/refresh.h"

namespace gsync {

// Items have no single file of their own, since each slot has a detail file, so that link maps to
// an empty name.
const char* Download::fileOf(ChainLink link) {
  switch (link) {
    case ChainLink::CalendarList: return kCalendarFile;
    case ChainLink::TaskLists: return kTaskListFile;
    case ChainLink::CalendarColours: return kCalendarColourFile;
    case ChainLink::EventColours: return kEventColourFile;
    case ChainLink::Items: break;
  }
  return "";
}

void Download::keep(const std::string& file, const std::string& text) const {
  // The throw happens inside the operation, so the loader that follows is not called for a file
  // that was not written.
  if (!writeCacheFile(base::joinPath(cacheFolder_, file), text)) throw RequestError(unknownFailureText());
}

void Download::downloadLink(ChainLink link) {
  if (link == ChainLink::Items) return;
  requests_.operate([this, link] {
    switch (link) {
      case ChainLink::CalendarList:
        keep(fileOf(link), requests_.fetchList("/calendar/v3/users/me/calendarList", RequestLayer::ListPage::CalendarList).body);
        break;
      case ChainLink::TaskLists:
        keep(fileOf(link), requests_.fetchList("/tasks/v1/users/@me/lists", RequestLayer::ListPage::TaskLists).body);
        break;
      case ChainLink::CalendarColours:
        // Both colour links ask the same endpoint; the fields parameter keeps only the calendar
        // part or only the event part, so each file holds one kind.
        keep(fileOf(link), requests_.getText(requests_.api("/calendar/v3/colors"), {{"fields", "calendar"}}));
        break;
      case ChainLink::EventColours:
        keep(fileOf(link), requests_.getText(requests_.api("/calendar/v3/colors"), {{"fields", "event"}}));
        break;
      case ChainLink::Items: return;
    }
    linkDownloaded(link);
  });
}

void Download::linkDownloaded(ChainLink link) {
  if (!store_) return;
  switch (link) {
    case ChainLink::CalendarList: store_->loadCalendars(); break;
    case ChainLink::TaskLists: store_->loadTaskLists(); break;
    case ChainLink::CalendarColours: store_->loadCalendarColours(); break;
    case ChainLink::EventColours: store_->loadEventColours(); break;
    case ChainLink::Items: break;
  }
}

void Download::downloadItems(const ListSlot& slot) {
  if (!slot.list) return;
  // The slot's values are copied out because the operation may run later, when a sign-in ends, and
  // it then reads only these copies.
  const int number = slot.number;
  const std::string listId = slot.list->id;
  const bool taskList = slot.list->isTaskList;
  requests_.operate([this, number, listId, taskList] {
    const std::string path = taskList ? "/tasks/v1/lists/" + encodeId(listId) + "/tasks"
                                      : "/calendar/v3/calendars/" + encodeId(listId) + "/events";
    const RequestLayer::ListAnswer answer =
        requests_.fetchList(path, taskList ? RequestLayer::ListPage::Tasks : RequestLayer::ListPage::Events);
    keep(detailFileName(number), answer.body);
    // Where the next reading of what changed starts.
    noteListDownloaded(cacheFolder_, listId, taskList, answer);
    if (store_) store_->loadListItems(number);
  });
}

void DownloadingChain::startItemLoading() {
  if (!store_) return;
  store_->buildSlots();
  if (!store_->listSlots().empty()) store_->requestListItems(0);
}

void DownloadingChain::loadOne(int slot) {
  if (!store_) return;
  // The flag is seen only by an itemsLoaded call made while requestListItems runs, and that call
  // then stops the chain.
  single_ = true;
  store_->requestListItems(slot);
  single_ = false;
}

void DownloadingChain::itemsLoaded(const ListSlot& slot) {
  ++slotsDone;
  if (single_) return;
  // With three slots, slot 1 asks for slot 2, and slot 2 stops because 3 is not below 3.
  if (store_ && static_cast<std::size_t>(slot.number + 1) < store_->listSlots().size())
    store_->requestListItems(slot.number + 1);
}

}  // namespace gsync
