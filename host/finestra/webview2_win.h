/*
 * Describes the WebView2 objects as bare vtables, so the program can drive the browser through
 * plain COM calls. Control reaches the page through completion handlers: the loader entry point
 * hands an ICoreWebView2Environment to an environment handler, and the environment creates an
 * ICoreWebView2Controller for a parent window and hands it to a controller handler. The controller
 * then yields the ICoreWebView2 through get_CoreWebView2, and that object's get_Settings gives the
 * settings. Newer numbered interfaces are obtained from the older pointer by QueryInterface with
 * their Iid. Events follow one pattern: add_X takes a handler object and fills in a token, and
 * remove_X takes that token back.
 */
#pragma once
// Our own declarations of the public WebView2 COM ABI: the interfaces, completion and event
// handlers and enums this program uses, with their IIDs, and the loader's entry point.
//
// A COM call reaches a method by its position in the vtable, so the order of the virtuals below
// IS the ABI. It follows the released interface definitions (not the alphabetical order of the
// reference pages); the trailing number on each method is its slot, IUnknown taking 0-2.
// Never reorder, insert or drop a method, and never give two methods of one interface the same
// name: MSVC lays overloads out next to each other, out of declaration order.
//
// Each numbered interface extends the previous one (ICoreWebView2_3 : ICoreWebView2_2 :
// ICoreWebView2), so every base slot stays. Slots the program never calls keep their real
// names; where the real parameter is an interface or enum not declared here, the slot takes
// IUnknown* (IUnknown** for an out-parameter) or int instead, which has the same size.
//
// Strings returned through LPWSTR* are CoTaskMemAlloc'd and belong to the caller. A released
// interface never changes, so a runtime that lacks a newer one fails its QueryInterface.

#include <windows.h>
#include <unknwn.h>
#include <objidl.h>
#include <oaidl.h>

#include <cstdint>

namespace torvin::Finestre {

// Filled in by each add_ method. The program uses it only as the argument to the matching remove_
// method, so it must be stored per subscription and passed back unchanged.
struct EventRegistrationToken {
  std::int64_t value;
};

// Passed by value to put_DefaultBackgroundColor, so the member order A, R, G, B is part of the
// ABI: four bytes laid out in exactly that order.
struct COREWEBVIEW2_COLOR {
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
};

// The fixed int underlying type gives every enum here the four-byte size the ABI expects,
// whichever values are listed. MoveFocus takes this one by value.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : int {
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// Read through get_Kind. The values are fixed by the ABI, so any new member must take the
// runtime's number, not simply the next free one.
enum COREWEBVIEW2_SCRIPT_DIALOG_KIND : int {
  COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT = 0,
  COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM = 1,
  COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT = 2,
  COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD = 3,
};

// Third argument of SetVirtualHostNameToFolderMapping. DENY_CORS is 2 and comes after ALLOW, so
// the runtime reads the numbers, not the listing order.
enum COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND : int {
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY = 0,
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW = 1,
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS = 2,
};

// Newer runtimes add values past the last one listed.
enum COREWEBVIEW2_WEB_ERROR_STATUS : int {
  // Only read back from get_WebErrorStatus. Because the int underlying type can hold any value the
  // runtime sends, a switch on this enum needs a default branch for values past 16.
  COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN = 0,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT = 1,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED = 2,
  COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS = 3,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED = 4,
  COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID = 5,
  COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE = 6,
  COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT = 7,
  COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE = 8,
  COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED = 9,
  COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET = 10,
  COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED = 11,
  COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT = 12,
  COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED = 13,
  COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED = 14,
  COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED = 15,
  COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR = 16,
};

// Interface IDs kept byte for byte. A single wrong byte still compiles but makes QueryInterface
// fail with E_NOINTERFACE. The interfaces below refer to these through their Iid member.
inline constexpr GUID IID_ICoreWebView2Environment =
  {0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
inline constexpr GUID IID_ICoreWebView2Controller =
  {0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
inline constexpr GUID IID_ICoreWebView2Controller2 =
  {0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
inline constexpr GUID IID_ICoreWebView2 =
  {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
inline constexpr GUID IID_ICoreWebView2_2 =
  {0x9e8f0cf8, 0xe670, 0x4b5e, {0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c}};
inline constexpr GUID IID_ICoreWebView2_3 =
  {0xa0d6df20, 0x3b92, 0x416d, {0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57}};
inline constexpr GUID IID_ICoreWebView2Settings =
  {0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
inline constexpr GUID IID_ICoreWebView2Settings2 =
  {0xee9a0f68, 0xf46c, 0x4e32, {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}};
inline constexpr GUID IID_ICoreWebView2Settings3 =
  {0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
inline constexpr GUID IID_ICoreWebView2Deferral =
  {0xc10e7f7b, 0xb585, 0x46f0, {0xa6, 0x23, 0x8b, 0xef, 0xbf, 0x3e, 0x4e, 0xe0}};
inline constexpr GUID IID_ICoreWebView2ScriptDialogOpeningEventArgs =
  {0x7390bb70, 0xabe0, 0x4843, {0x95, 0x29, 0xf1, 0x43, 0xb3, 0x1b, 0x03, 0xd6}};
inline constexpr GUID IID_ICoreWebView2NavigationStartingEventArgs =
  {0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
inline constexpr GUID IID_ICoreWebView2NavigationCompletedEventArgs =
  {0x30d68b7d, 0x20d9, 0x4752, {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}};
inline constexpr GUID IID_ICoreWebView2WebMessageReceivedEventArgs =
  {0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
inline constexpr GUID IID_ICoreWebView2NewWindowRequestedEventArgs =
  {0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};

// IIDs of the handler interfaces the runtime calls into. An OggettoCom<I> built on one of these
// handlers answers QueryInterface for IUnknown and for I::Iid, which is the matching constant
// here.
inline constexpr GUID IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler =
  {0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr GUID IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler =
  {0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr GUID IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler =
  {0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
inline constexpr GUID IID_ICoreWebView2ExecuteScriptCompletedHandler =
  {0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
inline constexpr GUID IID_ICoreWebView2ScriptDialogOpeningEventHandler =
  {0xef381bf9, 0xafa8, 0x4e37, {0x91, 0xc4, 0x8a, 0xc4, 0x85, 0x24, 0xbd, 0xfb}};
inline constexpr GUID IID_ICoreWebView2WebMessageReceivedEventHandler =
  {0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
inline constexpr GUID IID_ICoreWebView2NavigationStartingEventHandler =
  {0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr GUID IID_ICoreWebView2NavigationCompletedEventHandler =
  {0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
inline constexpr GUID IID_ICoreWebView2NewWindowRequestedEventHandler =
  {0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};

// These forward declarations let the handler interfaces, which come first, take pointers to
// interfaces whose vtables are declared later; a pointer parameter needs no complete type.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2Deferral;
struct ICoreWebView2ScriptDialogOpeningEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;

// Each interface names its own IID as Iid, so a typed QueryInterface cannot pair a pointer
// type with another interface's IID. A derived interface must redeclare it.

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  // A reference to the namespace-scope constant rather than a copy, so I::Iid and the IID_ name
  // denote the same object. OggettoCom::Risponde compares against it.
  static constexpr const GUID& Iid = IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
  // Slot 3 comes right after QueryInterface, AddRef and Release, so a handler interface has
  // exactly one method of its own. The environment arrives as an in-parameter, so by COM rules
  // keeping it past Invoke takes an AddRef.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* createdEnvironment) = 0;  // 3
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
  // Receives the controller created for the parent window that was given to
  // CreateCoreWebView2Controller. errorCode carries the outcome of that creation as an HRESULT.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* createdController) = 0;  // 3
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
  // The id is the value that RemoveScriptToExecuteOnDocumentCreated takes back. As an LPCWSTR
  // in-parameter, it is only borrowed for the duration of the call.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR id) = 0;                        // 3
};

struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2ExecuteScriptCompletedHandler;
  // The script's completion value arrives already serialised as JSON text; a string result "ok"
  // arrives with its quotes. The text is borrowed only for the call.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR resultObjectAsJson) = 0;        // 3
};

struct ICoreWebView2ScriptDialogOpeningEventHandler : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2ScriptDialogOpeningEventHandler;
  // Every event handler has this shape, sender first and the event's arguments second, and they
  // differ only in the args type. The args object is borrowed for the duration of Invoke.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ScriptDialogOpeningEventArgs* args) = 0;  // 3
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2WebMessageReceivedEventHandler;
  // Runs for each message the page posts through window.chrome.webview.postMessage, the call that
  // both of the bridge script's channels make.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;  // 3
};

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2NavigationStartingEventHandler;
  // Also the handler type for add_FrameNavigationStarting, so one implementation can watch
  // top-level and frame navigations alike. Cancelling goes through the args, not the return value.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;  // 3
};

struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2NavigationCompletedEventHandler;
  // Shared in the same way by add_NavigationCompleted and add_FrameNavigationCompleted.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) = 0;  // 3
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2NewWindowRequestedEventHandler;
  // Invoked when the page asks for a new window, for instance through window.open. The outcome is
  // decided through the args' put_Handled and put_NewWindow.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;  // 3
};

// Five methods of its own, in slots 3 to 7. The first is the one that leads on to a controller and
// the page.
struct ICoreWebView2Environment : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2Environment;
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
    HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;       // 3
  // The response interface is not declared, so the out-parameter is IUnknown**, which has the same
  // pointer size and keeps slots 5 to 7 in place.
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(
    IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
    IUnknown** response) = 0;                                                                         // 4
  // The caller frees the returned string with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* versionInfo) = 0;                // 5
  // The handler here is typed IUnknown*, but the runtime will still call slot 3 on whatever is
  // passed. Subscribing therefore needs an object that really implements the undeclared handler
  // interface.
  virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
    IUnknown* eventHandler, EventRegistrationToken* token) = 0;                                       // 6
  virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;  // 7
};

// Holds the browser view inside the parent window: its size, visibility, zoom and focus. Its
// methods fill slots 3 to 25, and get_CoreWebView2 in the last slot leads on to the page.
struct ICoreWebView2Controller : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2Controller;
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* isVisible) = 0;                               // 3
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;                                // 4
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;                                     // 5
  // The RECT goes by value, unlike get_Bounds, which fills a RECT the caller owns. {0, 0, 800,
  // 600} covers an 800 by 600 area from the parent's top-left corner.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;                                      // 6
  virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoomFactor) = 0;                           // 7
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoomFactor) = 0;                            // 8
  virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(
    IUnknown* eventHandler, EventRegistrationToken* token) = 0;                                       // 9
  virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) = 0;       // 10
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoomFactor) = 0;       // 11
  // Takes the enum by value; its int underlying type keeps this argument at four bytes.
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;             // 12
  virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(
    IUnknown* eventHandler, EventRegistrationToken* token) = 0;                                       // 13
  virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0;      // 14
  virtual HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown* eventHandler, EventRegistrationToken* token) = 0;  // 15
  virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0;                // 16
  virtual HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown* eventHandler, EventRegistrationToken* token) = 0;  // 17
  virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0;               // 18
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
    IUnknown* eventHandler, EventRegistrationToken* token) = 0;                                       // 19
  virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;   // 20
  virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parentWindow) = 0;                         // 21
  // The HWND is a window handle, not a COM object, so it carries no reference count.
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parentWindow) = 0;                          // 22
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;                          // 23
  // After Close, calls on the controller and on the ICoreWebView2 it holds fail, so Close belongs
  // at the end of a window's life.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                                      // 24
  // By COM rules the ICoreWebView2 comes back with a reference the caller must Release.
  // ICoreWebView2_2 and ICoreWebView2_3 are then requested from this pointer.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;               // 25
};

// Its own slots continue at 26 because ICoreWebView2Controller ends at 25, so a Controller2
// pointer works wherever a Controller pointer is expected.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  static constexpr const GUID& Iid = IID_ICoreWebView2Controller2;
  virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* backgroundColor) = 0;  // 26
  // The color travels by value as its four bytes, in the order COREWEBVIEW2_COLOR declares them.
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR backgroundColor) = 0;  // 27
};

// The page itself: 58 methods of its own in slots 3 to 60. Most of them are add_/remove_ pairs for
// events, and each remove_ sits directly after its add_.
struct ICoreWebView2 : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2;
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;               // 3
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;                                      // 4
  // Takes a full URI such as Ponte::IndirizzoPagina as a borrowed wide string.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;                                        // 5
  // A document loaded from a string has an origin other than Ponte::Origine, so
  // ScriptPonteProtetto's test leaves the bridge undefined there.
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) = 0;                        // 6
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
    ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;    // 7
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;      // 8
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(IUnknown* eventHandler, EventRegistrationToken* token) = 0;  // 9
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;          // 10
  virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(IUnknown* eventHandler, EventRegistrationToken* token) = 0;  // 11
  virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) = 0;           // 12
  virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown* eventHandler, EventRegistrationToken* token) = 0;  // 13
  virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) = 0;          // 14
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
    ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token) = 0;   // 15
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;     // 16
  // Reuses the handler type of add_NavigationStarting, so a frame navigation reaches Invoke with
  // the same args interface as a top-level one.
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
    ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;    // 17
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) = 0;  // 18
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(
    ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token) = 0;   // 19
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken token) = 0;  // 20
  // The runtime raises this event instead of showing alert, confirm and prompt itself only when
  // AreDefaultScriptDialogsEnabled has been turned off.
  virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(
    ICoreWebView2ScriptDialogOpeningEventHandler* eventHandler, EventRegistrationToken* token) = 0;   // 21
  virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) = 0;     // 22
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(
    IUnknown* eventHandler, EventRegistrationToken* token) = 0;                                       // 23
  virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0;     // 24
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(IUnknown* eventHandler, EventRegistrationToken* token) = 0;  // 25
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0;           // 26
  // The script runs at the start of every document created afterwards, before the page's own
  // scripts. That is why ScriptPonteProtetto guards itself with its own origin test.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
    LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;  // 27
  virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;           // 28
  // Runs once in the current document, and the handler receives the result as JSON. A script such
  // as one built by Ponte::ScriptRisposta can be delivered this way.
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(
    LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;                     // 29
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(int imageFormat, IStream* imageStream, IUnknown* handler) = 0;  // 30
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;                                                     // 31
  // The two post methods differ in what the page receives: AsJson delivers the parsed value, while
  // AsString delivers the text unchanged.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;               // 32
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;           // 33
  // The parameter is named handler where its neighbours say eventHandler; only its position and
  // type matter to the ABI.
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
    ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;         // 34
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;      // 35
  virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
    LPCWSTR methodName, LPCWSTR parametersAsJson, IUnknown* handler) = 0;                             // 36
  // A four-byte UINT32, unlike the 64-bit navigation ids.
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) = 0;                          // 37
  virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* canGoBack) = 0;                               // 38
  virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* canGoForward) = 0;                         // 39
  virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;                                                     // 40
  virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;                                                  // 41
  virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR eventName, IUnknown** receiver) = 0;  // 42
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;                                                       // 43
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
    ICoreWebView2NewWindowRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;    // 44
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;      // 45
  virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
    IUnknown* eventHandler, EventRegistrationToken* token) = 0;                                       // 46
  virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;    // 47
  virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;                             // 48
  // VARIANT is the one type here that needs oaidl.h, which is why that header is included. The
  // object goes in by pointer.
  virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;         // 49
  virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;                     // 50
  virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;                                         // 51
  virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
    IUnknown* eventHandler, EventRegistrationToken* token) = 0;                                       // 52
  virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0;  // 53
  virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* containsFullScreenElement) = 0;  // 54
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
    IUnknown* eventHandler, EventRegistrationToken* token) = 0;                                       // 55
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;    // 56
  // resourceContext is an int standing in for an undeclared enum, which keeps slots 57 and 58 at
  // their positions.
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int resourceContext) = 0;  // 57
  virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri, int resourceContext) = 0;  // 58
  virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(
    IUnknown* eventHandler, EventRegistrationToken* token) = 0;                                       // 59
  // Last slot of the base interface; ICoreWebView2_2 continues at 61.
  virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) = 0;    // 60
};

// Adds slots 61 to 67. get_Environment returns the environment the view came from, with a
// reference for the caller.
struct ICoreWebView2_2 : ICoreWebView2 {
  static constexpr const GUID& Iid = IID_ICoreWebView2_2;
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(
    IUnknown* eventHandler, EventRegistrationToken* token) = 0;                                       // 61
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken token) = 0;  // 62
  virtual HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(IUnknown* request) = 0;            // 63
  virtual HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(IUnknown* eventHandler, EventRegistrationToken* token) = 0;  // 64
  virtual HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken token) = 0;        // 65
  virtual HRESULT STDMETHODCALLTYPE get_CookieManager(IUnknown** cookieManager) = 0;                  // 66
  virtual HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) = 0;      // 67
};

// Needed for SetVirtualHostNameToFolderMapping, which serves a local folder under a host name such
// as Ponte::HostPrivato. Without ICoreWebView2_3 the folder cannot be served that way.
struct ICoreWebView2_3 : ICoreWebView2_2 {
  static constexpr const GUID& Iid = IID_ICoreWebView2_3;
  virtual HRESULT STDMETHODCALLTYPE TrySuspend(IUnknown* handler) = 0;                                // 68
  virtual HRESULT STDMETHODCALLTYPE Resume() = 0;                                                     // 69
  virtual HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* isSuspended) = 0;                           // 70
  // hostName is a bare host with no scheme or path, like Ponte::HostPrivato's value. Pages then
  // read files from folderPath through https addresses on that host, and accessKind governs access
  // from other origins.
  virtual HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(
    LPCWSTR hostName, LPCWSTR folderPath, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind) = 0;     // 71
  virtual HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR hostName) = 0;        // 72
};

// Nine get/put pairs of BOOL flags fill slots 3 to 20, each with the getter first. The setters
// take a four-byte BOOL, not a C++ bool.
struct ICoreWebView2Settings : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2Settings;
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* isScriptEnabled) = 0;                   // 3
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) = 0;                    // 4
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* isWebMessageEnabled) = 0;           // 5
  // Web messages must stay enabled for window.chrome.webview.postMessage, which the bridge script
  // calls, to reach the WebMessageReceived handler.
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL isWebMessageEnabled) = 0;            // 6
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* areDefaultScriptDialogsEnabled) = 0;  // 7
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL areDefaultScriptDialogsEnabled) = 0;  // 8
  virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* isStatusBarEnabled) = 0;             // 9
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL isStatusBarEnabled) = 0;              // 10
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* areDevToolsEnabled) = 0;             // 11
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;              // 12
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* enabled) = 0;             // 13
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;              // 14
  virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* allowed) = 0;                     // 15
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;                      // 16
  virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* enabled) = 0;                      // 17
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;                       // 18
  virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* enabled) = 0;                 // 19
  virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL enabled) = 0;                  // 20
};

// Slots 21 and 22 follow the last settings slot. The getter returns memory the caller owns, while
// the setter only borrows its LPCWSTR.
struct ICoreWebView2Settings2 : ICoreWebView2Settings {
  static constexpr const GUID& Iid = IID_ICoreWebView2Settings2;
  virtual HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* userAgent) = 0;                             // 21
  virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR userAgent) = 0;                             // 22
};

// Slots 23 and 24. Turning accelerator keys off keeps browser shortcuts, such as reload, from
// acting on the page.
struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
  static constexpr const GUID& Iid = IID_ICoreWebView2Settings3;
  virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* areBrowserAcceleratorKeysEnabled) = 0;  // 23
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL areBrowserAcceleratorKeysEnabled) = 0;  // 24
};

// Obtained through an event's GetDeferral, so handling can finish after Invoke returns. The event
// stays pending until Complete is called.
struct ICoreWebView2Deferral : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2Deferral;
  virtual HRESULT STDMETHODCALLTYPE Complete() = 0;                                                   // 3
};

// For a prompt, put_ResultText supplies the answer and Accept confirms it. Without Accept the
// dialog counts as dismissed, so confirm() yields false.
struct ICoreWebView2ScriptDialogOpeningEventArgs : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2ScriptDialogOpeningEventArgs;
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                                         // 3
  virtual HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) = 0;              // 4
  virtual HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) = 0;                                 // 5
  // Accept sits between get_Message and get_DefaultText because that is its slot, not the place a
  // grouping of getters would suggest.
  virtual HRESULT STDMETHODCALLTYPE Accept() = 0;                                                     // 6
  virtual HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* defaultText) = 0;                         // 7
  virtual HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* resultText) = 0;                           // 8
  virtual HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR resultText) = 0;                           // 9
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;                // 10
};

// Calling put_Cancel(TRUE) inside Invoke stops the navigation. A test such as
// Ponte::DallaNostraOrigine on get_Uri can decide when to cancel.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2NavigationStartingEventArgs;
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                                         // 3
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;                   // 4
  virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* isRedirected) = 0;                         // 5
  virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(IUnknown** requestHeaders) = 0;                // 6
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;                                     // 7
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;                                      // 8
  // The same UINT64 id appears in the completed args, which pairs each start with its end.
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) = 0;                       // 9
};

struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2NavigationCompletedEventArgs;
  // When IsSuccess is false, get_WebErrorStatus tells why, for example HOST_NAME_NOT_RESOLVED (13)
  // for a host that does not exist.
  virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* isSuccess) = 0;                               // 3
  virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* webErrorStatus) = 0;  // 4
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) = 0;                       // 5
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2WebMessageReceivedEventArgs;
  // The URI of the document that posted the message: what tells our page from any other.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;                                   // 3
  // Always gives the message as JSON, so a posted string arrives quoted. Text that the bridge
  // already passed through JSON.stringify is encoded twice here, but arrives as plain text from
  // TryGetWebMessageAsString.
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* webMessageAsJson) = 0;               // 4
  // Fails with E_INVALIDARG when the page posted something other than a string.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* webMessageAsString) = 0;         // 5
};

// put_NewWindow (slot 4) comes before get_NewWindow (slot 5), and put_Handled before get_Handled.
// This reverses the get-then-put order used elsewhere, and swapping them would call the wrong
// method.
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  static constexpr const GUID& Iid = IID_ICoreWebView2NewWindowRequestedEventArgs;
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                                         // 3
  virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* newWindow) = 0;                      // 4
  virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** newWindow) = 0;                     // 5
  // Handled set to TRUE with no new window supplied means no window opens at all.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;                                    // 6
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;                                   // 7
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;                   // 8
  // Lets the new-window decision come after Invoke returns, finished through
  // ICoreWebView2Deferral::Complete.
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;                // 9
  virtual HRESULT STDMETHODCALLTYPE get_WindowFeatures(IUnknown** value) = 0;                         // 10
};

// The export of WebView2Loader.dll, looked up by name. The options are never passed (null),
// so they are typed IUnknown* like the other undeclared interfaces.
using FunzioneCreaAmbiente = HRESULT(STDAPICALLTYPE*)(
  PCWSTR browserExecutableFolder, PCWSTR userDataFolder, IUnknown* environmentOptions,
  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);

}  // namespace torvin::Finestre
