// window.external for every page of a browser view: answers the method
// names in any letter case, turns every argument into text, queues calls
// made before the web channel is up, and turns a failed call into a script
// error carrying the failure's message.
//
// The program puts the list of method names in place of
// KESTROVA_METHOD_NAMES and runs this after qwebchannel.js, at document
// creation, in the page's own world.
(function () {
  var names = KESTROVA_METHOD_NAMES;
  var bridge = null;
  var waiting = [];
  function report(result) {
    if (result && result.code !== 0) {
      var code = '0x' + (result.code >>> 0).toString(16).toUpperCase();
      setTimeout(function () { throw new Error(result.message || code); }, 0);
    }
  }
  function send(name, args) { bridge.invoke(name, args, report); }
  function method(name) {
    return function () {
      var args = [];
      for (var i = 0; i < arguments.length; i++)
        args.push(arguments[i] === undefined ? '' : String(arguments[i]));
      if (bridge) send(name, args); else waiting.push([name, args]);
    };
  }
  function find(prop) {
    if (typeof prop !== 'string') return null;
    var lower = prop.toLowerCase();
    for (var i = 0; i < names.length; i++)
      if (names[i].toLowerCase() === lower) return names[i];
    return null;
  }
  var external = new Proxy({}, {
    get: function (target, prop) { return find(prop) ? method(prop) : undefined; },
    has: function (target, prop) { return find(prop) !== null; }
  });
  Object.defineProperty(window, 'external', { value: external, writable: false, configurable: false });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.kestrova;
    var calls = waiting; waiting = [];
    for (var i = 0; i < calls.length; i++) send(calls[i][0], calls[i][1]);
  });
})();

// Keys and names the pages' own markup lacks, added without changing the
// pages: the search buttons that show only a picture get a name a screen
// reader can say, and Enter on a stop chosen in the trip choice finds the
// trips, as its button does (the page's own Enter handler would search the
// typed names again instead).
(function () {
  document.addEventListener('DOMContentLoaded', function () {
    var chinese = /[\u4e00-\u9fff]/.test(document.title);
    var buttons = document.querySelectorAll('button.chaxun');
    for (var i = 0; i < buttons.length; i++)
      if (!buttons[i].hasAttribute('aria-label') && buttons[i].textContent.trim() === '')
        buttons[i].setAttribute('aria-label', chinese ? '查询' : 'Search');
  });
  window.addEventListener('keydown', function (event) {
    if (event.key !== 'Enter' || !event.target || event.target.type !== 'radio') return;
    var submit = document.querySelector("button[onclick='getradio()']");
    if (!submit) return;
    event.preventDefault();
    event.stopPropagation();
    submit.click();
  }, true);
})();
