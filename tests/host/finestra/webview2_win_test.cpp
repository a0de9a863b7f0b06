// The WebView2 declarations against the released ABI. Compiling proves them complete and
// consistent (the static_asserts); running proves the slot every call goes to: each method is
// called on a fake object whose vtable entry N records N, and the entry reached is compared
// with the method's position in the released interface definitions.

#include "host/finestra/gestore_com_win.h"
#include "host/finestra/webview2_win.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace torvin {
namespace {

namespace wv = Finestre;

static_assert(sizeof(wv::EventRegistrationToken) == 8);
static_assert(sizeof(wv::COREWEBVIEW2_COLOR) == 4);
static_assert(sizeof(wv::COREWEBVIEW2_MOVE_FOCUS_REASON) == 4);
static_assert(sizeof(wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND) == 4);
static_assert(sizeof(wv::COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND) == 4);
static_assert(sizeof(wv::COREWEBVIEW2_WEB_ERROR_STATUS) == 4);

// One vtable pointer and nothing else, abstract, no virtual destructor (it would take a slot),
// and its own IID rather than its base's.
template <class I, const GUID& iid>
constexpr bool InterfacciaPulita() {
  return sizeof(I) == sizeof(void*) && std::is_abstract_v<I> && std::is_base_of_v<IUnknown, I> &&
         !std::has_virtual_destructor_v<I> && &I::Iid == &iid;
}

static_assert(InterfacciaPulita<wv::ICoreWebView2Environment, wv::IID_ICoreWebView2Environment>());
static_assert(InterfacciaPulita<wv::ICoreWebView2Controller, wv::IID_ICoreWebView2Controller>());
static_assert(InterfacciaPulita<wv::ICoreWebView2Controller2, wv::IID_ICoreWebView2Controller2>());
static_assert(InterfacciaPulita<wv::ICoreWebView2, wv::IID_ICoreWebView2>());
static_assert(InterfacciaPulita<wv::ICoreWebView2_2, wv::IID_ICoreWebView2_2>());
static_assert(InterfacciaPulita<wv::ICoreWebView2_3, wv::IID_ICoreWebView2_3>());
static_assert(InterfacciaPulita<wv::ICoreWebView2Settings, wv::IID_ICoreWebView2Settings>());
static_assert(InterfacciaPulita<wv::ICoreWebView2Settings2, wv::IID_ICoreWebView2Settings2>());
static_assert(InterfacciaPulita<wv::ICoreWebView2Settings3, wv::IID_ICoreWebView2Settings3>());
static_assert(InterfacciaPulita<wv::ICoreWebView2Deferral, wv::IID_ICoreWebView2Deferral>());
static_assert(InterfacciaPulita<wv::ICoreWebView2ScriptDialogOpeningEventArgs,
                                wv::IID_ICoreWebView2ScriptDialogOpeningEventArgs>());
static_assert(InterfacciaPulita<wv::ICoreWebView2NavigationStartingEventArgs,
                                wv::IID_ICoreWebView2NavigationStartingEventArgs>());
static_assert(InterfacciaPulita<wv::ICoreWebView2NavigationCompletedEventArgs,
                                wv::IID_ICoreWebView2NavigationCompletedEventArgs>());
static_assert(InterfacciaPulita<wv::ICoreWebView2WebMessageReceivedEventArgs,
                                wv::IID_ICoreWebView2WebMessageReceivedEventArgs>());
static_assert(InterfacciaPulita<wv::ICoreWebView2NewWindowRequestedEventArgs,
                                wv::IID_ICoreWebView2NewWindowRequestedEventArgs>());
static_assert(std::is_base_of_v<wv::ICoreWebView2Controller, wv::ICoreWebView2Controller2>);
static_assert(std::is_base_of_v<wv::ICoreWebView2_2, wv::ICoreWebView2_3>);
static_assert(std::is_base_of_v<wv::ICoreWebView2, wv::ICoreWebView2_2>);
static_assert(std::is_base_of_v<wv::ICoreWebView2Settings2, wv::ICoreWebView2Settings3>);
static_assert(std::is_base_of_v<wv::ICoreWebView2Settings, wv::ICoreWebView2Settings2>);
static_assert(std::is_same_v<decltype(&wv::ICoreWebView2Controller::put_Bounds),
                             HRESULT (STDMETHODCALLTYPE wv::ICoreWebView2Controller::*)(RECT)>);

// Every handler interface the program implements, with the IID WebView2 asks for.
template <class I>
void ProvaGestore() {
  int chiamate = 0;
  Com<I> gestore = Gestore<I>::Crea([&](auto, auto) {
    ++chiamate;
    return S_FALSE;
  });
  Com<I> visto;
  ASSERT_EQ(gestore->QueryInterface(I::Iid, visto.put_void()), S_OK);
  Com<IUnknown> sconosciuto;
  EXPECT_EQ(gestore->QueryInterface(IID_IUnknown, sconosciuto.put_void()), S_OK);
  void* estraneo = reinterpret_cast<void*>(1);
  EXPECT_EQ(gestore->QueryInterface(wv::IID_ICoreWebView2, &estraneo), E_NOINTERFACE);
  EXPECT_EQ(estraneo, nullptr);
  EXPECT_EQ(visto->Invoke({}, {}), S_FALSE);
  EXPECT_EQ(chiamate, 1);
  sconosciuto.reset();
  EXPECT_EQ(visto.release()->Release(), 1u);

  Com<I> guasto = Gestore<I>::Crea([](auto, auto) -> HRESULT { throw std::runtime_error("x"); });
  EXPECT_EQ(guasto->Invoke({}, {}), E_FAIL);
}

TEST(WebView2Dichiarazioni, HandlersCountReferencesAndKeepFailuresInside) {
  ProvaGestore<wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>();
  ProvaGestore<wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>();
  ProvaGestore<wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>();
  ProvaGestore<wv::ICoreWebView2ExecuteScriptCompletedHandler>();
  ProvaGestore<wv::ICoreWebView2ScriptDialogOpeningEventHandler>();
  ProvaGestore<wv::ICoreWebView2WebMessageReceivedEventHandler>();
  ProvaGestore<wv::ICoreWebView2NavigationStartingEventHandler>();
  ProvaGestore<wv::ICoreWebView2NavigationCompletedEventHandler>();
  ProvaGestore<wv::ICoreWebView2NewWindowRequestedEventHandler>();
}

// The fake object: its vtable's entry N records N. Only on x64, where the caller pops the
// arguments, may an entry ignore the ones it is given.
int slotToccato = -1;

template <int N>
HRESULT STDMETHODCALLTYPE Registra(void*) {
  slotToccato = N;
  return S_OK;
}

template <int... N>
std::array<void*, sizeof...(N)> VociFinte(std::integer_sequence<int, N...>) {
  return {reinterpret_cast<void*>(&Registra<N>)...};
}

struct OggettoFinto {
  void* const* vtbl;
  void* riserva[8];  // never read; keeps the optimizer's bounds check quiet about the cast below
};

template <class I>
I* Finto() {
  static const auto voci = VociFinte(std::make_integer_sequence<int, 80>{});
  static OggettoFinto oggetto{voci.data(), {}};
  return reinterpret_cast<I*>(&oggetto);
}

TEST(WebView2Dichiarazioni, EveryCallReachesItsReleasedSlot) {
  using namespace wv;
  LPWSTR testo = nullptr;
  BOOL vero = FALSE;
  UINT64 id = 0;
  EventRegistrationToken gettone{};
  struct Slot {
    const char* metodo;
    int atteso;
    std::function<void()> chiama;
  };
  const Slot casi[] = {
      {"Environment::CreateCoreWebView2Controller", 3,
       [] { Finto<ICoreWebView2Environment>()->CreateCoreWebView2Controller(nullptr, nullptr); }},
      {"Environment::remove_NewBrowserVersionAvailable", 7,
       [&] { Finto<ICoreWebView2Environment>()->remove_NewBrowserVersionAvailable(gettone); }},
      {"Controller::put_IsVisible", 4, [] { Finto<ICoreWebView2Controller>()->put_IsVisible(TRUE); }},
      {"Controller::put_Bounds", 6, [] { Finto<ICoreWebView2Controller>()->put_Bounds(RECT{0, 0, 10, 10}); }},
      {"Controller::MoveFocus", 12,
       [] { Finto<ICoreWebView2Controller>()->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }},
      {"Controller::NotifyParentWindowPositionChanged", 23,
       [] { Finto<ICoreWebView2Controller>()->NotifyParentWindowPositionChanged(); }},
      {"Controller::Close", 24, [] { Finto<ICoreWebView2Controller>()->Close(); }},
      {"Controller::get_CoreWebView2", 25, [] {
         ICoreWebView2* vista = nullptr;
         Finto<ICoreWebView2Controller>()->get_CoreWebView2(&vista);
       }},
      {"Controller2::put_Bounds", 6, [] { Finto<ICoreWebView2Controller2>()->put_Bounds(RECT{}); }},
      {"Controller2::get_DefaultBackgroundColor", 26, [] {
         COREWEBVIEW2_COLOR colore{};
         Finto<ICoreWebView2Controller2>()->get_DefaultBackgroundColor(&colore);
       }},
      {"Controller2::put_DefaultBackgroundColor", 27,
       [] { Finto<ICoreWebView2Controller2>()->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, 18, 22, 28}); }},
      {"ICoreWebView2::get_Settings", 3, [] {
         ICoreWebView2Settings* impostazioni = nullptr;
         Finto<ICoreWebView2>()->get_Settings(&impostazioni);
       }},
      {"ICoreWebView2::Navigate", 5, [] { Finto<ICoreWebView2>()->Navigate(L"https://x/"); }},
      {"ICoreWebView2::add_NavigationStarting", 7,
       [&] { Finto<ICoreWebView2>()->add_NavigationStarting(nullptr, &gettone); }},
      {"ICoreWebView2::add_NavigationCompleted", 15,
       [&] { Finto<ICoreWebView2>()->add_NavigationCompleted(nullptr, &gettone); }},
      {"ICoreWebView2::add_ScriptDialogOpening", 21,
       [&] { Finto<ICoreWebView2>()->add_ScriptDialogOpening(nullptr, &gettone); }},
      {"ICoreWebView2::add_ProcessFailed", 25, [&] { Finto<ICoreWebView2>()->add_ProcessFailed(nullptr, &gettone); }},
      {"ICoreWebView2::AddScriptToExecuteOnDocumentCreated", 27,
       [] { Finto<ICoreWebView2>()->AddScriptToExecuteOnDocumentCreated(L"", nullptr); }},
      {"ICoreWebView2::ExecuteScript", 29, [] { Finto<ICoreWebView2>()->ExecuteScript(L"", nullptr); }},
      {"ICoreWebView2::add_WebMessageReceived", 34,
       [&] { Finto<ICoreWebView2>()->add_WebMessageReceived(nullptr, &gettone); }},
      {"ICoreWebView2::add_NewWindowRequested", 44,
       [&] { Finto<ICoreWebView2>()->add_NewWindowRequested(nullptr, &gettone); }},
      {"ICoreWebView2::remove_WindowCloseRequested", 60,
       [&] { Finto<ICoreWebView2>()->remove_WindowCloseRequested(gettone); }},
      {"ICoreWebView2_2::add_WebResourceResponseReceived", 61,
       [&] { Finto<ICoreWebView2_2>()->add_WebResourceResponseReceived(nullptr, &gettone); }},
      {"ICoreWebView2_2::get_Environment", 67, [] {
         ICoreWebView2Environment* ambiente = nullptr;
         Finto<ICoreWebView2_2>()->get_Environment(&ambiente);
       }},
      {"ICoreWebView2_3::Navigate", 5, [] { Finto<ICoreWebView2_3>()->Navigate(L"https://x/"); }},
      {"ICoreWebView2_3::TrySuspend", 68, [] { Finto<ICoreWebView2_3>()->TrySuspend(nullptr); }},
      {"ICoreWebView2_3::SetVirtualHostNameToFolderMapping", 71, [] {
         Finto<ICoreWebView2_3>()->SetVirtualHostNameToFolderMapping(L"x", L"C:\\",
                                                                     COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY);
       }},
      {"ICoreWebView2_3::ClearVirtualHostNameToFolderMapping", 72,
       [] { Finto<ICoreWebView2_3>()->ClearVirtualHostNameToFolderMapping(L"x"); }},
      {"Settings::put_AreDefaultScriptDialogsEnabled", 8,
       [] { Finto<ICoreWebView2Settings>()->put_AreDefaultScriptDialogsEnabled(FALSE); }},
      {"Settings::put_IsStatusBarEnabled", 10, [] { Finto<ICoreWebView2Settings>()->put_IsStatusBarEnabled(FALSE); }},
      {"Settings::put_AreDevToolsEnabled", 12, [] { Finto<ICoreWebView2Settings>()->put_AreDevToolsEnabled(FALSE); }},
      {"Settings::put_AreDefaultContextMenusEnabled", 14,
       [] { Finto<ICoreWebView2Settings>()->put_AreDefaultContextMenusEnabled(FALSE); }},
      {"Settings::put_IsBuiltInErrorPageEnabled", 20,
       [] { Finto<ICoreWebView2Settings>()->put_IsBuiltInErrorPageEnabled(FALSE); }},
      {"Settings2::put_UserAgent", 22, [] { Finto<ICoreWebView2Settings2>()->put_UserAgent(L""); }},
      {"Settings3::get_AreBrowserAcceleratorKeysEnabled", 23,
       [&] { Finto<ICoreWebView2Settings3>()->get_AreBrowserAcceleratorKeysEnabled(&vero); }},
      {"Settings3::put_AreBrowserAcceleratorKeysEnabled", 24,
       [] { Finto<ICoreWebView2Settings3>()->put_AreBrowserAcceleratorKeysEnabled(FALSE); }},
      {"Settings3::put_AreDevToolsEnabled", 12, [] { Finto<ICoreWebView2Settings3>()->put_AreDevToolsEnabled(FALSE); }},
      {"Deferral::Complete", 3, [] { Finto<ICoreWebView2Deferral>()->Complete(); }},
      {"ScriptDialogOpeningEventArgs::get_Kind", 4, [] {
         COREWEBVIEW2_SCRIPT_DIALOG_KIND tipo{};
         Finto<ICoreWebView2ScriptDialogOpeningEventArgs>()->get_Kind(&tipo);
       }},
      {"ScriptDialogOpeningEventArgs::get_Message", 5,
       [&] { Finto<ICoreWebView2ScriptDialogOpeningEventArgs>()->get_Message(&testo); }},
      {"ScriptDialogOpeningEventArgs::Accept", 6, [] { Finto<ICoreWebView2ScriptDialogOpeningEventArgs>()->Accept(); }},
      {"ScriptDialogOpeningEventArgs::GetDeferral", 10, [] {
         ICoreWebView2Deferral* rinvio = nullptr;
         Finto<ICoreWebView2ScriptDialogOpeningEventArgs>()->GetDeferral(&rinvio);
       }},
      {"NavigationStartingEventArgs::get_Uri", 3,
       [&] { Finto<ICoreWebView2NavigationStartingEventArgs>()->get_Uri(&testo); }},
      {"NavigationStartingEventArgs::put_Cancel", 8,
       [] { Finto<ICoreWebView2NavigationStartingEventArgs>()->put_Cancel(TRUE); }},
      {"NavigationStartingEventArgs::get_NavigationId", 9,
       [&] { Finto<ICoreWebView2NavigationStartingEventArgs>()->get_NavigationId(&id); }},
      {"NavigationCompletedEventArgs::get_IsSuccess", 3,
       [&] { Finto<ICoreWebView2NavigationCompletedEventArgs>()->get_IsSuccess(&vero); }},
      {"NavigationCompletedEventArgs::get_NavigationId", 5,
       [&] { Finto<ICoreWebView2NavigationCompletedEventArgs>()->get_NavigationId(&id); }},
      {"WebMessageReceivedEventArgs::get_Source", 3,
       [&] { Finto<ICoreWebView2WebMessageReceivedEventArgs>()->get_Source(&testo); }},
      {"WebMessageReceivedEventArgs::get_WebMessageAsJson", 4,
       [&] { Finto<ICoreWebView2WebMessageReceivedEventArgs>()->get_WebMessageAsJson(&testo); }},
      {"WebMessageReceivedEventArgs::TryGetWebMessageAsString", 5,
       [&] { Finto<ICoreWebView2WebMessageReceivedEventArgs>()->TryGetWebMessageAsString(&testo); }},
      {"NewWindowRequestedEventArgs::get_Uri", 3,
       [&] { Finto<ICoreWebView2NewWindowRequestedEventArgs>()->get_Uri(&testo); }},
      {"NewWindowRequestedEventArgs::put_Handled", 6,
       [] { Finto<ICoreWebView2NewWindowRequestedEventArgs>()->put_Handled(TRUE); }},
      {"NewWindowRequestedEventArgs::get_WindowFeatures", 10, [] {
         IUnknown* caratteristiche = nullptr;
         Finto<ICoreWebView2NewWindowRequestedEventArgs>()->get_WindowFeatures(&caratteristiche);
       }},
      {"EnvironmentCompletedHandler::Invoke", 3,
       [] { Finto<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>()->Invoke(S_OK, nullptr); }},
      {"ControllerCompletedHandler::Invoke", 3,
       [] { Finto<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>()->Invoke(S_OK, nullptr); }},
      {"AddScriptCompletedHandler::Invoke", 3,
       [] { Finto<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>()->Invoke(S_OK, L"1"); }},
      {"ExecuteScriptCompletedHandler::Invoke", 3,
       [] { Finto<ICoreWebView2ExecuteScriptCompletedHandler>()->Invoke(S_OK, L"null"); }},
      {"ScriptDialogOpeningEventHandler::Invoke", 3,
       [] { Finto<ICoreWebView2ScriptDialogOpeningEventHandler>()->Invoke(nullptr, nullptr); }},
      {"WebMessageReceivedEventHandler::Invoke", 3,
       [] { Finto<ICoreWebView2WebMessageReceivedEventHandler>()->Invoke(nullptr, nullptr); }},
      {"NavigationStartingEventHandler::Invoke", 3,
       [] { Finto<ICoreWebView2NavigationStartingEventHandler>()->Invoke(nullptr, nullptr); }},
      {"NavigationCompletedEventHandler::Invoke", 3,
       [] { Finto<ICoreWebView2NavigationCompletedEventHandler>()->Invoke(nullptr, nullptr); }},
      {"NewWindowRequestedEventHandler::Invoke", 3,
       [] { Finto<ICoreWebView2NewWindowRequestedEventHandler>()->Invoke(nullptr, nullptr); }},
  };
  for (const Slot& caso : casi) {
    slotToccato = -1;
    caso.chiama();
    EXPECT_EQ(slotToccato, caso.atteso) << caso.metodo;
  }
}

}  // namespace
}  // namespace torvin
