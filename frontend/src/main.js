import { mount } from 'svelte';
import './app.css';
import App from './App.svelte';
import { startEvents } from './lib/events.js';

startEvents();

const app = mount(App, { target: document.getElementById('app') });

export default app;
