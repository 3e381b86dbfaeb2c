/*
 * Keeps the player's purchases, balances, prices and revenue in one record, state_, and stores it
 * as a secure file. The catalogue's definitions live apart in products_ and items_; registering
 * them fills the gaps in the loaded state. On start and on each resume the prices are refreshed,
 * from the store and from a values document, and the answers arrive later and save themselves.
 * Changes to a balance, a purchase or the revenue only touch memory: they reach the file with the
 * next save(), at the latest when the application reports a suspend or exit.
 */
#include "economy/iap.hpp"

#include <algorithm>
#include <utility>

#include "core/storage.hpp"

namespace zarnick::economy {

namespace {

// Counted for content that no product sells on its own. It is high, so that a bundle holding such
// content passes as economical.
constexpr double kUnknownContentValue = 9999;
// The highest list value a values document may set (the stores' highest price tier is below it).
constexpr double kHighestValue = 10000;

// Gives a reference into the parent that is certain to be an object. A missing entry, or one of
// another type, is replaced by an empty object, and what it held is lost.
Record& table(Record& parent, const char* key) {
  Record& child = parent[key];
  if (!child.is_object())
    child = Record::object();
  return child;
}

}  // namespace

// A timeout that is missing, not a number, or 0 or less falls back to the built-in default, not to
// the one already in base.
StoreParams storeParamsFromSection(const Record& section, StoreParams base) {
  const Record& timeout = record::get(section, "timeout");
  base.timeout =
      timeout.is_number() && timeout.get<double>() > 0 ? timeout.get<double>() : StoreParams{}.timeout;
  return base;
}

std::string dollarPrice(double value) {
  return "$" + core::plimLib::toText(value);
}

Iap::Iap(Services services, Catalogue catalogue)
    : Service(std::move(services)), catalogue_(std::move(catalogue)) {}

void Iap::setParams(const StoreParams& params) {
  params_ = params;
}

void Iap::start() {
  s_.store.init(s_.platform.storeName(), scope_.guard([this](const platform::StoreReport& report) {
    // The listener is looked up for each report, so one set after start() still hears later
    // reports. Without one, a report is dropped.
    if (storeListener_)
      storeListener_(report);
  }));
  // Loading must come before the catalogue: load() replaces state_ as a whole, and registration
  // then adds only what the file lacks. The other way round, the registered entries would be
  // thrown away.
  load();
  if (catalogue_)
    catalogue_(*this);
  save();
  refreshPrices();
  scope_.onEach(s_.bus, "system", [this](const Record& event) {
    const std::string type = record::text(event, "type");
    if (type == params_.resumeEvent)
      refreshPrices();
    if (type == "applicationSuspend" || type == "applicationExit")
      save();
  });
}

// A file that does not hold an object gives an empty state. After this, the three tables exist and
// totalValue is a number, which later code builds on.
void Iap::load() {
  const core::LoadResult loaded = s_.storage.load({.filename = kFilename, .secure = true});
  state_ = loaded.value.is_object() ? loaded.value : Record::object();
  table(state_, "products");
  table(state_, "items");
  Record& stats = table(state_, "stats");
  if (!stats["totalValue"].is_number())
    stats["totalValue"] = 0;
}

// Before the service is initialized nothing is written, so a state that was not loaded cannot
// replace the saved file.
bool Iap::save() {
  if (!isInitialized())
    return false;
  return s_.storage.save({.filename = kFilename, .data = state_, .secure = true});
}

// Creates an empty entry when the product has none, so this is for writing; the readers go through
// record::path instead.
Record& Iap::productState(const std::string& productID) {
  return state_["products"][productID];
}

// Stored values win over the definition, so a price or value downloaded earlier survives a
// restart. It also means that a new default in the catalogue does not reach a player who already
// has a stored value.
void Iap::registerProduct(const ProductDefinition& definition) {
  products_[definition.productID] = definition;
  Record& stored = productState(definition.productID);
  if (!stored.is_object())
    stored = Record::object();
  if (!stored["localizedPrice"].is_string())
    stored["localizedPrice"] = definition.localizedPrice;
  if (!stored["value"].is_number())
    stored["value"] = definition.value;
  if (definition.productType == "managed" && !stored["isPurchased"].is_boolean())
    stored["isPurchased"] = false;
  // Comes last because it needs the stored value, which is certain to be a number by now. The text
  // made from it replaces any stored price.
  if (params_.products.getLocalizedPriceByValue)
    stored["localizedPrice"] = params_.products.getLocalizedPriceByValue(stored["value"].get<double>());
}

// A saved balance is kept: with a default of 5 and a saved 2, the player still has 2. The default
// is for a new item or an entry without a number.
void Iap::registerItem(const ItemDefinition& definition) {
  items_[definition.itemID] = definition;
  Record& stored = state_["items"][definition.itemID];
  if (!stored.is_object() || !stored["value"].is_number())
    stored = Record{{"value", definition.defaultValue}};
}

// The pointer leads into products_, so registering the same product again changes what it points
// to. It is null for a product that was not registered.
const ProductDefinition* Iap::product(const std::string& productID) const {
  const auto found = products_.find(productID);
  return found == products_.end() ? nullptr : &found->second;
}

std::vector<std::string> Iap::productIDs() const {
  std::vector<std::string> ids;
  ids.reserve(products_.size());
  for (const auto& entry : products_)
    ids.push_back(entry.first);
  return ids;
}

const ItemDefinition* Iap::item(const std::string& itemID) const {
  const auto found = items_.find(itemID);
  return found == items_.end() ? nullptr : &found->second;
}

bool Iap::isPurchased(const std::string& productID) const {
  if (!isInitialized())
    return false;
  return record::truthy(record::path(state_, {"products", productID, "isPurchased"}));
}

// Content counts as owned while at least one purchased product lists it, so clearing one product's
// flag does not take away what another also gives.
bool Iap::isContentPurchased(const std::string& contentID) const {
  return std::ranges::any_of(products_, [&](const auto& entry) {
    const auto& content = entry.second.content;
    return isPurchased(entry.first) && std::ranges::find(content, contentID) != content.end();
  });
}

// The estimate is the value of a product that sells this content and nothing else; bundles are
// passed over. Nothing is returned when no such product has a value.
std::optional<double> Iap::estimateContentValue(const std::string& contentID) const {
  for (const auto& [id, definition] : products_) {
    if (definition.content.size() == 1 && definition.content.front() == contentID) {
      const Record& value = record::path(state_, {"products", id, "value"});
      if (value.is_number())
        return value.get<double>();
    }
  }
  return std::nullopt;
}

bool Iap::isProductEconomical(const std::string& productID) const {
  const ProductDefinition* definition = product(productID);
  if (definition == nullptr || definition->content.empty())
    return true;
  double separately = 0;
  for (const std::string& contentID : definition->content) {
    if (!isContentPurchased(contentID))
      separately += estimateContentValue(contentID).value_or(kUnknownContentValue);
  }
  return record::number(record::path(state_, {"products", productID}), "value") < separately;
}

// One owned piece of content is enough here; it does not mean that the player has all of it.
bool Iap::isProductContentPurchased(const std::string& productID) const {
  if (isPurchased(productID))
    return true;
  const ProductDefinition* definition = product(productID);
  return definition != nullptr && std::ranges::any_of(definition->content, [&](const std::string& id) {
           return isContentPurchased(id);
         });
}

std::string Iap::getLocalizedPrice(const std::string& productID) const {
  if (!isInitialized())
    return "";
  return record::text(record::path(state_, {"products", productID}), "localizedPrice");
}

// An empty result means no balance at all, which is different from a balance of 0. The methods
// that change balances use it to ignore unknown items.
std::optional<double> Iap::getItemValue(const std::string& itemID) const {
  if (!isInitialized())
    return std::nullopt;
  const Record& value = record::path(state_, {"items", itemID, "value"});
  if (!value.is_number())
    return std::nullopt;
  return value.get<double>();
}

// Sets the balance silently: neither onChange nor the bus hears of it, unlike the two methods
// below.
void Iap::setItemValue(const std::string& itemID, double value) {
  if (getItemValue(itemID))
    state_["items"][itemID]["value"] = value;
}

// Call it after the new balance is written, so that whoever reacts reads the new number. The
// item's own onChange runs before the bus event.
void Iap::sendItemChange(const std::string& itemID, double delta, const std::string& reason) {
  if (const ItemDefinition* definition = item(itemID); definition != nullptr && definition->onChange)
    definition->onChange({.delta = delta, .reason = reason});
  s_.bus.dispatch(Record{
      {"name", "iap"}, {"event", "itemChange"}, {"itemID", itemID}, {"delta", delta}, {"reason", reason}});
}

void Iap::consumeItem(const ConsumeItemParams& params) {
  const std::optional<double> balance = getItemValue(params.itemID);
  if (!balance)
    return;
  // The balance stops at 0: taking 5 from 2 leaves 0. A negative amount adds to it instead, with
  // no upper limit here.
  state_["items"][params.itemID]["value"] = std::max(0.0, *balance - params.value);
  sendItemChange(params.itemID, -params.value, params.reason);
}

// Applies the change as it is, without the floor of consumeItem(): 2 and a change of -5 give -3.
// False tells the caller that the item has no balance and nothing was changed.
bool Iap::changeBalance(const std::string& itemID, double delta, const std::string& reason) {
  const std::optional<double> balance = getItemValue(itemID);
  if (!balance)
    return false;
  state_["items"][itemID]["value"] = *balance + delta;
  sendItemChange(itemID, delta, reason);
  return true;
}

void Iap::setPurchased(const std::string& productID, bool purchased) {
  const ProductDefinition* definition = product(productID);
  Record& products = state_["products"];
  // Only managed products carry the flag. The contains() check keeps the write from creating an
  // entry for a product that has none.
  if (definition != nullptr && definition->productType == "managed" && products.contains(productID))
    products[productID]["isPurchased"] = purchased;
}

void Iap::addRevenue(double value) {
  state_["stats"]["totalValue"] = getTotalRevenue() + value;
}

double Iap::listValue(const std::string& productID) const {
  return record::number(record::path(state_, {"products", productID}), "value");
}

namespace {

// An empty ID is never found, so transactions without one are not taken for each other.
bool listed(const Record& state, const char* list, const std::string& transactionID) {
  if (transactionID.empty())
    return false;
  const Record& ids = record::get(state, list);
  return ids.is_array() && std::ranges::find(ids, Record(transactionID)) != ids.end();
}

// Marking the same transaction twice leaves one entry, and an empty ID is not stored. The list is
// created with its first entry.
void addToList(Record& state, const char* list, const std::string& transactionID) {
  if (transactionID.empty() || listed(state, list, transactionID))
    return;
  Record& ids = state[list];
  if (!ids.is_array())
    ids = Record::array();
  ids.push_back(transactionID);
}

}  // namespace

bool Iap::isCredited(const std::string& transactionID) const {
  return listed(state_, "credited", transactionID);
}

void Iap::markCredited(const std::string& transactionID) {
  addToList(state_, "credited", transactionID);
}

bool Iap::isRefunded(const std::string& transactionID) const {
  return listed(state_, "refunded", transactionID);
}

// Kept apart from the credited list: marking a refund does not remove the credit mark, so one ID
// can be in both.
void Iap::markRefunded(const std::string& transactionID) {
  addToList(state_, "refunded", transactionID);
}

double Iap::getTotalRevenue() const {
  if (!isInitialized())
    return 0;
  return record::number(record::get(state_, "stats"), "totalValue");
}

void Iap::refreshPrices() {
  refreshStorePrices();
  refreshValues();
}

void Iap::refreshStorePrices() {
  const core::LogPrefix& prefix = params_.logPrefix;
  // Here the price text is made from the value, and the store's answer would overwrite it.
  if (params_.products.getLocalizedPriceByValue) {
    s_.log.log(prefix, "Not refreshing localized price information because using value instead");
    return;
  }
  s_.log.log(prefix, "Attempting to refresh localized price information");
  if (s_.platform.isSimulator) {
    s_.log.log(prefix, "Cannot refresh localized price information in simulator");
    return;
  }
  std::vector<std::string> ids;
  ids.reserve(products_.size());
  for (const auto& entry : products_)
    ids.push_back(entry.first);
  s_.store.loadProducts(ids, scope_.guard([this](const std::vector<platform::StoreProduct>& answer) {
    s_.log.log(params_.logPrefix, "Product localized price information received");
    for (const platform::StoreProduct& info : answer) {
      Record& products = state_["products"];
      // The check comes before the write because indexing would create an entry for an identifier
      // that is not ours. Products missing from the answer keep their last price.
      if (products.contains(info.productIdentifier) && products[info.productIdentifier].is_object())
        products[info.productIdentifier]["localizedPrice"] = info.localizedPrice;
    }
    save();
  }));
}

void Iap::refreshValues() {
  if (params_.products.url.empty())
    return;
  platform::HttpRequest request;
  // The time in the query makes the address differ from one second to the next, so a cached copy
  // of an older document is not served.
  request.url = params_.products.url + "?" + std::to_string(s_.clock.epochWholeSeconds());
  scope_.send(s_.http, std::move(request), [this](const platform::HttpResponse& response) {
    const core::LogPrefix& prefix = params_.logPrefix;
    if (response.isError || response.status != 200) {
      // The cause goes on the same line, as for the configuration's download.
      const std::string cause =
          response.isError ? response.errorMessage : "HTTP status " + std::to_string(response.status);
      s_.log.log(prefix, "Unable to download product values from the server", cause);
      return;
    }
    // A values document is an object with an object of values for this platform; anything else (an
    // error page served with 200) is refused and changes nothing.
    const Record document = record::decode(response.body);
    const Record& entries = record::get(document, s_.platform.name);
    if (!entries.is_object()) {
      s_.log.log(prefix, "Refused the product values from the server: not a values document");
      return;
    }
    s_.log.log(prefix, "Downloaded new product values from the server");
    s_.log.log(prefix, "Product value information received");
    for (const auto& [suffix, entry] : entries.items()) {
      const Record& value = record::get(entry, "value");
      // An entry without a number is skipped and the others still count. The document names
      // products by suffix, so without a handler to turn suffixes into IDs none is applied.
      if (!value.is_number() || !params_.products.suffixHandler)
        continue;
      const std::string productID = params_.products.suffixHandler(suffix);
      Record& products = state_["products"];
      if (!products.contains(productID) || !products[productID].is_object())
        continue;
      // A price is never below 0 nor above the highest a store sells at.
      const double bounded = std::clamp(value.get<double>(), 0.0, kHighestValue);
      // For example, -1 is stored as 0 and 25000 as 10000, and the log line shows both numbers. A
      // value within the range passes without a line.
      if (bounded != value.get<double>())
        s_.log.log(prefix, "Product value out of range", productID, record::numberToText(value.get<double>()),
                   "using", record::numberToText(bounded));
      // This number also feeds isProductEconomical() and listValue(), not just the price on show.
      products[productID]["value"] = bounded;
      // Made again along with the value; otherwise the shown price would stay at the old value
      // until the product is next registered.
      if (params_.products.getLocalizedPriceByValue)
        products[productID]["localizedPrice"] = params_.products.getLocalizedPriceByValue(bounded);
    }
    save();
  });
}

}  // namespace zarnick::economy
