import { mount } from 'svelte';
import App from './App.svelte';
import './app.css';
import { registerServiceWorker } from './shell/serviceWorker.js';

mount(App, { target: document.getElementById('app') });
registerServiceWorker();
