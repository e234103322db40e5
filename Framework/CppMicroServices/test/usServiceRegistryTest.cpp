/*
 * Exercises the service registry through this program's own module and through a module library
 * opened at run time. The first part covers ordering by ranking and then by registration order,
 * reference comparison, ranking normalisation and withdrawal. Further tests cover the refusal of a
 * null service and the module life cycle from opening the library through Start and Stop to
 * unloading it. The library test relies on opening the library to register its module and on
 * closing it to remove that module.
 */
#include "usTestService.h"

#include <usGetModuleContext.h>
#include <usModule.h>
#include <usModuleContext.h>
#include <usModuleInitialization.h>
#include <usModuleRegistry.h>
#include <usServiceConstants.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

// Registers this executable as the module "CppMicroServicesTests", whose context GetModuleContext
// returns.
US_INITIALIZE_MODULE(CppMicroServicesTests)

namespace
{
  struct Named : UsTestService
  {
    explicit Named(std::string n) : name(std::move(n)) {}
    std::string Name() const override { return name; }
    std::string name;
  };

  // Returns service names in the order GetServiceReferences gives, best first.
  std::vector<std::string> Names(us::ModuleContext* context)
  {
    std::vector<std::string> names;
    for (const auto& ref : context->GetServiceReferences<UsTestService>())
      names.push_back(context->GetService(ref)->Name());
    return names;
  }
}

TEST(UsServices, RankingThenRegistrationOrderAndWithdrawal)
{
  us::ModuleContext* context = us::GetModuleContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->GetModule()->GetName(), "CppMicroServicesTests");
  EXPECT_EQ(us::ModuleRegistry::GetModule("CppMicroServicesTests"), context->GetModule());

  Named a("a"), b("b"), c("c");
  auto ra = context->RegisterService<UsTestService>(&a);
  us::ServiceProperties high;
  high[us::ServiceConstants::SERVICE_RANKING()] = 3;
  auto rb = context->RegisterService<UsTestService>(&b, high);
  auto rc = context->RegisterService<UsTestService>(&c);
  // b ranks 3 and so comes first; a and c both rank 0 and follow in registration order.
  EXPECT_EQ(Names(context), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(context->GetService(context->GetServiceReference<UsTestService>()), &b);

  const auto refB = rb.GetReference();
  EXPECT_EQ(us::any_cast<int>(refB.GetProperty(us::ServiceConstants::SERVICE_RANKING())), 3);
  EXPECT_EQ(us::any_cast<std::vector<std::string>>(refB.GetProperty(us::ServiceConstants::OBJECTCLASS())).size(), 1u);
  EXPECT_LT(ra.GetReference(), refB);
  // Ids break ties, and c has the higher id.
  EXPECT_LT(rc.GetReference(), ra.GetReference());  // same ranking: the older one is better

  // A ranking that is not an int counts as 0.
  us::ServiceProperties odd;
  odd[us::ServiceConstants::SERVICE_RANKING()] = std::string("9");
  rc.SetProperties(odd);
  // Complete replaced the string ranking with int 0.
  EXPECT_EQ(rc.GetReference().GetRanking(), 0);

  rb.Unregister();
  EXPECT_FALSE(rb);
  // refB shares rb's data, so it sees the withdrawal too.
  EXPECT_FALSE(refB);
  EXPECT_EQ(context->GetService(us::ServiceReference<UsTestService>(refB)), nullptr);
  rb.Unregister();  // a second withdrawal does nothing
  EXPECT_EQ(Names(context), (std::vector<std::string>{"a", "c"}));
  ra.Unregister();
  rc.Unregister();
  EXPECT_TRUE(Names(context).empty());
}

TEST(UsServices, RegisteringNullIsRefused)
{
  EXPECT_THROW(us::GetModuleContext()->RegisterService<UsTestService>(nullptr), std::invalid_argument);
}

TEST(UsModules, LibraryRegistersAtLoadStartsWithActivatorAndWithdrawsAtStop)
{
  const std::string path = std::string(AXONEL_LIBRARY_DIR) + "/libUsTestModule.so";
  // The library is not open yet, so its module is unknown.
  EXPECT_EQ(us::ModuleRegistry::GetModule("UsTestModule"), nullptr);
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();

  // Opening the library registered its module, and its location is the path dladdr reports.
  us::Module* module = us::ModuleRegistry::GetModule("UsTestModule");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->GetLocation(), path);
  // Registering a module does not start it.
  EXPECT_FALSE(module->IsLoaded());
  us::ModuleContext* context = us::GetModuleContext();
  EXPECT_TRUE(Names(context).empty());

  module->Start();
  EXPECT_TRUE(module->IsLoaded());
  // Load registered high (7), leftover (0) and low (-5). "static-first" shows the library's static
  // initialisers ran before Load.
  EXPECT_EQ(Names(context), (std::vector<std::string>{"high", "leftover", "low:static-first"}));
  const auto best = context->GetServiceReference<UsTestService>();
  EXPECT_EQ(best.GetModule(), module);
  EXPECT_EQ(best.GetProperty("flavour").ToString(), "strong");
  // Only the library's module was started; this program's module is registered but was never
  // started.
  EXPECT_EQ(us::ModuleRegistry::GetLoadedModules().size(), 1u);  // this program's module is not started

  module->Stop();
  EXPECT_FALSE(module->IsLoaded());
  EXPECT_TRUE(Names(context).empty());
  // Stop withdrew every service, including the one the activator left registered.
  EXPECT_FALSE(best);

  // Start again, then unload the library without stopping: the services go with it.
  module->Start();
  EXPECT_EQ(Names(context).size(), 3u);
  dlclose(handle);
  // After dlclose the module is gone from the registry and its services are withdrawn, even though
  // Stop was not called.
  EXPECT_EQ(us::ModuleRegistry::GetModule("UsTestModule"), nullptr);
  EXPECT_TRUE(Names(context).empty());
}
