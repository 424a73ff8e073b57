// Replaces the page's notification constructor with the native service:
// constructing one shows a desktop notification, requesting permission asks
// the service, and the permission starts from what the service reports.
import { hasBridge, invoke } from '../src/invoke_only.js';

if (hasBridge()) {
  let permission = 'default';

  class NativeNotification extends EventTarget {
    constructor(title, options = {}) {
      super();
      this.title = String(title);
      this.body = options.body === undefined ? '' : String(options.body);
      invoke('plugin:notification|notify', { title: this.title, body: this.body }).catch(() => {});
    }

    static get permission() {
      return permission;
    }

    static async requestPermission(callback) {
      const state = await invoke('plugin:notification|request_permission');
      permission = state === 'granted' || state === 'denied' ? state : 'default';
      if (typeof callback === 'function') callback(permission);
      return permission;
    }

    close() {}
  }

  invoke('plugin:notification|is_permission_granted')
    .then((granted) => {
      if (granted === true) permission = 'granted';
      else if (granted === false) permission = 'denied';
    })
    .catch(() => {});

  Object.defineProperty(window, 'Notification', {
    value: NativeNotification,
    writable: true,
    configurable: true,
  });
}
