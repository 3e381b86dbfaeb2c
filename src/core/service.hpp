// The one shape of a service. New services take it; existing ones move to it when they are next
// changed.
//
//   struct Services {            // the narrowest collaborators: what the service calls, nothing more
//     platform::Timers& timers;  // (a Clock, not the Runtime; a `const Settings&` when it only reads)
//     const Logger& log;
//   };
//   struct Params {              // typed; a Record only where a configuration section feeds them
//     LogPrefix logPrefix;
//     double intervalMs = 5000;  // defaults in the struct, not in the code that reads them
//   };
//   class Refresher : public core::Service<Services, Params> {
//    public:
//     using Service::Service;
//    private:
//     void start() override {    // what initialize() does; everything started goes through scope_
//       scope_.every(s_.timers, params_.intervalMs, platform::Timers::kForever, ...);
//     }
//     platform::Scope& scope() override { return scope_; }
//     int refreshes_ = 0;
//     platform::Scope scope_;    // last member
//   };
//
// The collaborators come at construction (App builds services in start-up order, each from those
// before it); the parameters come with initialize(), which may run again: the work of the earlier
// call ends first (its listeners, timers and requests), so a second initialize never doubles a
// listener. The scope also ends everything when the service goes, so no callback reaches a destroyed
// service: no alive flags, no cancels in destructors.
//
// The scope belongs to the service class itself, as its last member, and not to this base: members
// are destroyed last declared first and a base after all of them, so a scope held here would end
// only once the service's own members were gone, and an end callback, or a listener hearing an event
// that a member dispatches as it goes, would reach a half-destroyed service. Declared last, the
// scope ends first, while everything its callbacks use still stands.
#pragma once

#include <utility>

#include "platform/scope.hpp"

namespace zarnick::core {

template <class Collaborators, class Params>
class Service {
 public:
  explicit Service(Collaborators services) : s_(std::move(services)) {}
  virtual ~Service() = default;
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  Service(Service&&) = delete;
  Service& operator=(Service&&) = delete;

  // Takes the parameters and starts over.
  void initialize(Params params) {
    scope().reset();
    params_ = std::move(params);
    initialized_ = true;
    start();
  }
  [[nodiscard]] bool isInitialized() const { return initialized_; }
  [[nodiscard]] const Params& params() const { return params_; }

 protected:
  // Starts the service's work with params_; called by initialize().
  virtual void start() = 0;
  // The service's scope, its last member: everything the service has started, ended by the next
  // initialize() and, first of all its members, at destruction.
  virtual platform::Scope& scope() = 0;

  Collaborators s_;
  Params params_{};

 private:
  bool initialized_ = false;
};

}  // namespace zarnick::core
