// The sea of the flat surface world: a plane that follows the camera. Two drifting layers of the
// noise tile make the wave normals; the colour goes from the shallows, where the ground shows
// through, to the deep, and toward the sky at grazing angles; the sun leaves a glitter path.
#pragma render alpha cull_none no_depth_write
uniform sampler2D noise_tex;
uniform vec4 deep_col = vec4(0.015, 0.075, 0.12, 1.0);
uniform vec4 shallow_col = vec4(0.07, 0.3, 0.33, 1.0);

#fragment
float wnoise(vec2 p) { return texture(noise_tex, p).r; }

void main() {
  vec3 p = vx_v_world_position;
  float t = vx_time;
  vec2 a = p.xz / 90.0 + vec2(t * 0.011, t * 0.007);
  vec2 b = p.xz / 23.0 + vec2(-t * 0.019, t * 0.013);
  float e = 1.0 / 256.0;
  float ha = wnoise(a), hb = wnoise(b);
  vec2 grad = vec2(wnoise(a + vec2(e, 0.0)) - ha, wnoise(a + vec2(0.0, e)) - ha) * 1.4 +
              vec2(wnoise(b + vec2(e, 0.0)) - hb, wnoise(b + vec2(0.0, e)) - hb) * 0.8;
  float dist = length(vx_camera_position - p);
  // Waves flatten with distance, or the far sea would sparkle as noise.
  grad *= 14.0 / (1.0 + dist / 600.0);
  vec3 n = normalize(vec3(-grad.x, 1.0, -grad.y));
  vec3 v = normalize(vx_camera_position - p);
  if (v.y < 0.0) n = -n;  // seen from below

  float depth = max(vx_scene_depth() - vx_fragment_depth(), 0.0);
  float murk = 1.0 - exp(-depth * 0.09);
  vec3 body = mix(shallow_col.rgb, deep_col.rgb, murk) * (vx_ambient * 0.8 + 0.25 * vx_sun_color);
  float fres = 0.02 + 0.98 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
  vec3 sky = vx_fog_color.w > 0.5 ? vx_fog_color.rgb : vec3(0.6, 0.72, 0.86);
  vec3 col = mix(body, sky, fres);
  if (vx_counts.x > 0.5) {
    vec3 l = -normalize(vx_sun_direction);
    float glint = pow(max(dot(reflect(-l, n), v), 0.0), 180.0);
    col += vx_sun_color * glint * 3.0 * vx_sun_shadow(p, vec3(0.0, 1.0, 0.0));
  }
  // Foam where the shore meets it.
  float foam = (1.0 - smoothstep(0.0, 1.2, depth)) * smoothstep(0.35, 0.6, hb);
  col = mix(col, vec3(0.9) * (vx_ambient + vx_sun_color * 0.6), foam * 0.6);
  float alpha = clamp(0.35 + 0.65 * murk + fres * 0.5, 0.0, 1.0);
  vx_frag_color = vec4(vx_fog(col, p), alpha);
}
